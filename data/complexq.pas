unit ComplexQ;
{ Quaternions for Morvelle's quaternion user formulas (formula 4800).

  TQuat is four Single values: Q[0] to Q[3] are r, i, j and k. Results are formed in Extended
  arithmetic and stored as Single. Binary routines return the result (QAdd(p, q) = p + q); the
  R forms take a real right operand. FuncDisp(Fn, Q) applies the quaternion function selector
  (codes 0..12) to Q. }

interface

type
  TQuat = array[0..3] of Single;

function MakeQuat(const r, i, j, k: Extended): TQuat;
function QModule(const q: TQuat): Extended;
function QAdd(const p, q: TQuat): TQuat;
function QSub(const p, q: TQuat): TQuat;
function QMul(const p, q: TQuat): TQuat;
function QDiv(const p, q: TQuat): TQuat;
function QSubR(const q: TQuat; const s: Extended): TQuat;
function QMulR(const q: TQuat; const s: Extended): TQuat;
function QDivR(const q: TQuat; const s: Extended): TQuat;
function QSqr(const q: TQuat): TQuat;
function QTriple(const q: TQuat): TQuat;
function QFour(const q: TQuat): TQuat;
function QRecip(const q: TQuat): TQuat;
function QRev(const q: TQuat): TQuat;
function QReceip(const q: TQuat): TQuat;
function QExp(const q: TQuat): TQuat;
function QLog(const q: TQuat): TQuat;
function QPow(const p, q: TQuat): TQuat;
function QSqrt(const q: TQuat): TQuat;
function QSqrt3(const q: TQuat): TQuat;
function QZero: TQuat;
function QOne: TQuat;
function QAbs(const q: TQuat): TQuat;
function QAbs2(const q: TQuat): TQuat;
procedure FuncDisp(const Fn: Integer; var Q: TQuat);

implementation

uses Math;

{ A Single widened, so that the expressions around it are formed in Extended. }
function E(const s: Extended): Extended; inline;
begin
  Result := s;
end;

function MakeQuat(const r, i, j, k: Extended): TQuat;
begin
  Result[0] := r; Result[1] := i; Result[2] := j; Result[3] := k;
end;

function QModule(const q: TQuat): Extended;
begin
  Result := E(q[0]) * q[0] + E(q[1]) * q[1] + E(q[2]) * q[2] + E(q[3]) * q[3];
end;

function QAdd(const p, q: TQuat): TQuat;
var n: Integer;
begin
  for n := 0 to 3 do Result[n] := E(p[n]) + q[n];
end;

function QSub(const p, q: TQuat): TQuat;
var n: Integer;
begin
  for n := 0 to 3 do Result[n] := E(p[n]) - q[n];
end;

{ The Hamilton product p q. }
function QMul(const p, q: TQuat): TQuat;
begin
  Result[0] := E(p[0]) * q[0] - E(p[1]) * q[1] - E(p[2]) * q[2] - E(p[3]) * q[3];
  Result[1] := E(p[0]) * q[1] + E(q[0]) * p[1] + E(p[2]) * q[3] - E(q[2]) * p[3];
  Result[2] := E(p[0]) * q[2] - E(p[1]) * q[3] + E(q[0]) * p[2] + E(q[1]) * p[3];
  Result[3] := E(p[0]) * q[3] + E(p[1]) * q[2] - E(q[1]) * p[2] + E(q[0]) * p[3];
end;

function QSubR(const q: TQuat; const s: Extended): TQuat;
begin
  Result := q; Result[0] := q[0] - s;
end;

function QMulR(const q: TQuat; const s: Extended): TQuat;
var n: Integer;
begin
  for n := 0 to 3 do Result[n] := q[n] * s;
end;

function QDivR(const q: TQuat; const s: Extended): TQuat;
var n: Integer;
begin
  for n := 0 to 3 do Result[n] := q[n] / s;
end;

function QSqr(const q: TQuat): TQuat;
var r2: Double;
begin
  r2 := 2 * E(q[0]);
  Result[0] := E(q[0]) * q[0] - E(q[1]) * q[1] - E(q[2]) * q[2] - E(q[3]) * q[3];
  Result[1] := r2 * q[1]; Result[2] := r2 * q[2]; Result[3] := r2 * q[3];
end;

function QTriple(const q: TQuat): TQuat; begin Result := QMul(QSqr(q), q); end;
function QFour(const q: TQuat): TQuat; begin Result := QSqr(QSqr(q)); end;

{ q / (|q|^2 + 1E-24), component by component (no conjugation). }
function QRecip(const q: TQuat): TQuat;
var d: Double; n: Integer;
begin
  d := QModule(q) + 1E-24;
  for n := 0 to 3 do Result[n] := q[n] / d;
end;

function QRev(const q: TQuat): TQuat; begin Result := QRecip(q); end;
function QReceip(const q: TQuat): TQuat; begin Result := QRecip(q); end;
function QDiv(const p, q: TQuat): TQuat; begin Result := QMul(p, QRecip(q)); end;

function SinZ(const a: Extended): Extended;
begin
  if System.Abs(a) >= 9.2233720368547758E18 then Result := 0 else Result := System.Sin(a);
end;

function CosZ(const a: Extended): Extended;
begin
  if System.Abs(a) >= 9.2233720368547758E18 then Result := 0 else Result := System.Cos(a);
end;

function QExp(const q: TQuat): TQuat;
var n: Double; ex, f: Extended;
begin
  n := System.Sqrt(E(q[1]) * q[1] + E(q[2]) * q[2] + E(q[3]) * q[3]);
  ex := System.Exp(q[0]);
  Result[0] := ex * CosZ(n);
  if n = 0 then begin
    Result[1] := 0; Result[2] := 0; Result[3] := 0;
  end else begin
    f := ex * SinZ(n) / n;
    Result[1] := q[1] * f; Result[2] := q[2] * f; Result[3] := q[3] * f;
  end;
end;

function QLog(const q: TQuat): TQuat;
var n: Double; f: Extended;
begin
  n := System.Sqrt(E(q[1]) * q[1] + E(q[2]) * q[2] + E(q[3]) * q[3]);
  if n <> 0 then begin
    Result[0] := System.Ln(E(q[0]) * q[0] + E(n) * n) / 2;
    f := Math.ArcTan2(n, q[0]) / n;
    Result[1] := q[1] * f; Result[2] := q[2] * f; Result[3] := q[3] * f;
  end else begin
    Result[0] := System.Ln(E(q[0]) * q[0]) / 2;
    Result[1] := Math.ArcTan2(0, q[0]); Result[2] := 0; Result[3] := 0;
  end;
end;

function QPow(const p, q: TQuat): TQuat;
begin
  if (QModule(p) < 1E-100) and ((q[0] > 0) or (q[1] <> 0) or (q[2] <> 0) or (q[3] <> 0)) then
    Result := QZero
  else
    Result := QExp(QMul(QLog(p), q));
end;

function QSqrt(const q: TQuat): TQuat; begin Result := QExp(QMulR(QLog(q), 0.5)); end;
function QSqrt3(const q: TQuat): TQuat; begin Result := QExp(QMulR(QLog(q), 0.3333333)); end;
function QZero: TQuat; begin Result := MakeQuat(0, 0, 0, 0); end;
function QOne: TQuat; begin Result := MakeQuat(1, 0, 0, 0); end;

function QAbs(const q: TQuat): TQuat;
begin
  Result := q; Result[0] := System.Abs(q[0]);
end;

function QAbs2(const q: TQuat): TQuat;
var n: Integer;
begin
  for n := 0 to 3 do Result[n] := System.Abs(q[n]);
end;

procedure Clamp(var q: TQuat);
var n: Integer;
begin
  for n := 0 to 3 do
    if System.Abs(q[n]) > 1000000 then q[n] := 1000000;
end;

{ The quaternion function selector: 0 QIdent, 1 QZero, 2 QOne, 3 QAbs1, 4 QAbs2, 5 QRecip,
  6 QSqrt, 7 QSqrt3, 8 QSqr, 9 QTriple, 10 QFour, 11 QExp, 12 QLog; other codes leave Q.
  Components beyond 1000000 in size become +1000000 before and after. }
procedure FuncDisp(const Fn: Integer; var Q: TQuat);
begin
  Clamp(Q);
  case Fn of
    1: Q := QZero;
    2: Q := QOne;
    3: Q := QAbs(Q);
    4: Q := QAbs2(Q);
    5: Q := QRecip(Q);
    6: Q := QSqrt(Q);
    7: Q := QSqrt3(Q);
    8: Q := QSqr(Q);
    9: Q := QTriple(Q);
    10: Q := QFour(Q);
    11: Q := QExp(Q);
    12: Q := QLog(Q);
  end;
  Clamp(Q);
end;

end.
