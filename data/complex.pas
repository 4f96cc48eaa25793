unit Complex;
{ Complex numbers for Morvelle's user formulas (formula 3000).

  TComplex is two Extended values (32 bytes on x86-64), the program's own orbit element.
  Every routine works in 80-bit Extended arithmetic. Binary routines: CAdd(a, b) returns
  a + b; the V form changes its first argument in place (CAddV(a, b): a := a + b); the R form
  takes a real right operand (CAddR(a, r) = a + r). Unary routines: CSqr(z) returns z^2, the
  V form changes z in place (CSqrV(z): z := z^2).
  Divisions add 1E-25 to the squared modulus of the divisor, as the program's kernels do.
  FuncDisp(Fn, z) applies the program's own function selector (codes 0..41) to z: user
  formulas and built-in formulas share one function library.
  The small arithmetic routines are declared inline: a formula's Z:=CAdd(CSqr(Z),C) then
  runs without calls into this unit. }

interface

type
  TComplex = record
    real, imag: Extended;
  end;
  PComplex = ^TComplex;

const
  DivEps: Extended = 1E-25;

function MakeComplex(const re, im: Extended): TComplex; inline;
procedure SetResult(var x, y: Extended; const z: TComplex); inline;
procedure FuncDisp(const Fn: Integer; var z: TComplex);
function CModule(const z: TComplex): Extended; inline;

function CAdd(const a, b: TComplex): TComplex; inline;
function CSub(const a, b: TComplex): TComplex; inline;
function CMul(const a, b: TComplex): TComplex; inline;
function CDiv(const a, b: TComplex): TComplex; inline;
procedure CAddV(var a: TComplex; const b: TComplex); inline;
procedure CSubV(var a: TComplex; const b: TComplex); inline;
procedure CMulV(var a: TComplex; const b: TComplex); inline;
procedure CDivV(var a: TComplex; const b: TComplex); inline;
function CAddR(const a: TComplex; const r: Extended): TComplex; inline;
function CSubR(const a: TComplex; const r: Extended): TComplex; inline;
function CMulR(const a: TComplex; const r: Extended): TComplex; inline;
function CDivR(const a: TComplex; const r: Extended): TComplex; inline;
function CPower(const z, p: TComplex): TComplex;
procedure CPowerV(var z: TComplex; const p: TComplex);
function CPowerR(const z: TComplex; const r: Extended): TComplex;
procedure CPowerRV(var z: TComplex; const r: Extended);

function CSqr(const z: TComplex): TComplex; inline;
procedure CSqrV(var z: TComplex); inline;
function CTriple(const z: TComplex): TComplex; inline;
procedure CTripleV(var z: TComplex); inline;
function CFour(const z: TComplex): TComplex; inline;
procedure CFourV(var z: TComplex); inline;
function CFlip(const z: TComplex): TComplex; inline;
procedure CFlipV(var z: TComplex); inline;
function CRev(const z: TComplex): TComplex; inline;
procedure CRevV(var z: TComplex); inline;
function CRev2(const z: TComplex): TComplex; inline;
procedure CRev2V(var z: TComplex); inline;
function CConj(const z: TComplex): TComplex; inline;
procedure CConjV(var z: TComplex); inline;
function CAbs(const z: TComplex): TComplex; inline;
procedure CAbsV(var z: TComplex); inline;
function CAbs2(const z: TComplex): TComplex; inline;
procedure CAbs2V(var z: TComplex); inline;
function CReal(const z: TComplex): TComplex; inline;
procedure CRealV(var z: TComplex); inline;
function CImag(const z: TComplex): TComplex; inline;
procedure CImagV(var z: TComplex); inline;
function CSqrt(const z: TComplex): TComplex;
procedure CSqrtV(var z: TComplex);
function CExp(const z: TComplex): TComplex;
procedure CExpV(var z: TComplex);
function CLn(const z: TComplex): TComplex;
procedure CLnV(var z: TComplex);
function CSin(const z: TComplex): TComplex;
procedure CSinV(var z: TComplex);
function CCos(const z: TComplex): TComplex;
procedure CCosV(var z: TComplex);
function CTan(const z: TComplex): TComplex;
procedure CTanV(var z: TComplex);
function CCotan(const z: TComplex): TComplex;
procedure CCotanV(var z: TComplex);
function CSinh(const z: TComplex): TComplex;
procedure CSinhV(var z: TComplex);
function CCosh(const z: TComplex): TComplex;
procedure CCoshV(var z: TComplex);
function CCosh2(const z: TComplex): TComplex;
procedure CCosh2V(var z: TComplex);
function CTanh(const z: TComplex): TComplex;
procedure CTanhV(var z: TComplex);
function CCotanh(const z: TComplex): TComplex;
procedure CCotanhV(var z: TComplex);
function CASin(const z: TComplex): TComplex;
procedure CASinV(var z: TComplex);
function CACos(const z: TComplex): TComplex;
procedure CACosV(var z: TComplex);
function CATan(const z: TComplex): TComplex;
procedure CATanV(var z: TComplex);
function CASinh(const z: TComplex): TComplex;
procedure CASinhV(var z: TComplex);
function CACosh(const z: TComplex): TComplex;
procedure CACoshV(var z: TComplex);
function CATanh(const z: TComplex): TComplex;
procedure CATanhV(var z: TComplex);
procedure CSqrRecipV(var z: TComplex);
procedure CTripRecipV(var z: TComplex);
procedure CFourRecipV(var z: TComplex);
procedure CSin_zzV(var z: TComplex);
procedure CCos_zzV(var z: TComplex);

{ The usual names for complex arguments (the expression converter writes SIN(Z) for sin(z));
  the real forms stay usable. }
function Sin(const z: TComplex): TComplex; overload;
function Sin(const x: Extended): Extended; overload;
function Cos(const z: TComplex): TComplex; overload;
function Cos(const x: Extended): Extended; overload;
function Tan(const z: TComplex): TComplex; overload;
function Tan(const x: Extended): Extended; overload;
function Exp(const z: TComplex): TComplex; overload;
function Exp(const x: Extended): Extended; overload;
function Ln(const z: TComplex): TComplex; overload;
function Ln(const x: Extended): Extended; overload;
function Sqrt(const z: TComplex): TComplex; overload;
function Sqrt(const x: Extended): Extended; overload;
function Sinh(const z: TComplex): TComplex; overload;
function Sinh(const x: Extended): Extended; overload;
function Cosh(const z: TComplex): TComplex; overload;
function Cosh(const x: Extended): Extended; overload;
function Tanh(const z: TComplex): TComplex; overload;
function Tanh(const x: Extended): Extended; overload;

implementation

uses Math;

{ The program's function selector, resolved in the program when the library is loaded. }
procedure MorvelleFuncDisp(code: LongInt; re, im: PExtended); cdecl; external name 'MorvelleFuncDisp';

function MakeComplex(const re, im: Extended): TComplex;
begin
  Result.real := re;
  Result.imag := im;
end;

procedure SetResult(var x, y: Extended; const z: TComplex);
begin
  x := z.real;
  y := z.imag;
end;

procedure FuncDisp(const Fn: Integer; var z: TComplex);
begin
  MorvelleFuncDisp(Fn, @z.real, @z.imag);
end;

function CModule(const z: TComplex): Extended;
begin
  Result := z.real * z.real + z.imag * z.imag;
end;

function CAdd(const a, b: TComplex): TComplex;
begin
  Result.real := a.real + b.real;
  Result.imag := a.imag + b.imag;
end;

function CSub(const a, b: TComplex): TComplex;
begin
  Result.real := a.real - b.real;
  Result.imag := a.imag - b.imag;
end;

function CMul(const a, b: TComplex): TComplex;
begin
  Result.real := a.real * b.real - a.imag * b.imag;
  Result.imag := a.real * b.imag + a.imag * b.real;
end;

function CDiv(const a, b: TComplex): TComplex;
var d: Extended;
begin
  d := b.real * b.real + b.imag * b.imag + DivEps;
  Result.real := (a.real * b.real + a.imag * b.imag) / d;
  Result.imag := (a.imag * b.real - a.real * b.imag) / d;
end;

procedure CAddV(var a: TComplex; const b: TComplex); begin a := CAdd(a, b); end;
procedure CSubV(var a: TComplex; const b: TComplex); begin a := CSub(a, b); end;
procedure CMulV(var a: TComplex; const b: TComplex); begin a := CMul(a, b); end;
procedure CDivV(var a: TComplex; const b: TComplex); begin a := CDiv(a, b); end;

function CAddR(const a: TComplex; const r: Extended): TComplex;
begin
  Result.real := a.real + r;
  Result.imag := a.imag;
end;

function CSubR(const a: TComplex; const r: Extended): TComplex;
begin
  Result.real := a.real - r;
  Result.imag := a.imag;
end;

function CMulR(const a: TComplex; const r: Extended): TComplex;
begin
  Result.real := a.real * r;
  Result.imag := a.imag * r;
end;

function CDivR(const a: TComplex; const r: Extended): TComplex;
begin
  Result.real := a.real / r;
  Result.imag := a.imag / r;
end;

{ z^p = exp(p ln z); 0 for z = 0. }
function CPower(const z, p: TComplex): TComplex;
begin
  if (z.real = 0) and (z.imag = 0) then
    Result := MakeComplex(0, 0)
  else
    Result := CExp(CMul(p, CLn(z)));
end;

procedure CPowerV(var z: TComplex; const p: TComplex); begin z := CPower(z, p); end;
function CPowerR(const z: TComplex; const r: Extended): TComplex; begin Result := CPower(z, MakeComplex(r, 0)); end;
procedure CPowerRV(var z: TComplex; const r: Extended); begin z := CPowerR(z, r); end;

function CSqr(const z: TComplex): TComplex;
begin
  Result.real := z.real * z.real - z.imag * z.imag;
  Result.imag := 2 * z.real * z.imag;
end;

procedure CSqrV(var z: TComplex); begin z := CSqr(z); end;

function CTriple(const z: TComplex): TComplex;
begin
  Result := CMul(CSqr(z), z);
end;

procedure CTripleV(var z: TComplex); begin z := CTriple(z); end;

function CFour(const z: TComplex): TComplex;
begin
  Result := CSqr(CSqr(z));
end;

procedure CFourV(var z: TComplex); begin z := CFour(z); end;

function CFlip(const z: TComplex): TComplex;
begin
  Result.real := z.imag;
  Result.imag := z.real;
end;

procedure CFlipV(var z: TComplex); begin z := CFlip(z); end;

function CRev(const z: TComplex): TComplex;
begin
  Result := CDiv(MakeComplex(1, 0), z);
end;

procedure CRevV(var z: TComplex); begin z := CRev(z); end;

function CRev2(const z: TComplex): TComplex;
begin
  Result := CDiv(MakeComplex(1, 0), CSqr(z));
end;

procedure CRev2V(var z: TComplex); begin z := CRev2(z); end;

function CConj(const z: TComplex): TComplex;
begin
  Result.real := z.real;
  Result.imag := -z.imag;
end;

procedure CConjV(var z: TComplex); begin z := CConj(z); end;

function CAbs(const z: TComplex): TComplex;
begin
  Result.real := System.Abs(z.real);
  Result.imag := z.imag;
end;

procedure CAbsV(var z: TComplex); begin z := CAbs(z); end;

function CAbs2(const z: TComplex): TComplex;
begin
  Result.real := System.Abs(z.real);
  Result.imag := System.Abs(z.imag);
end;

procedure CAbs2V(var z: TComplex); begin z := CAbs2(z); end;

function CReal(const z: TComplex): TComplex;
begin
  Result.real := z.real;
  Result.imag := 0;
end;

procedure CRealV(var z: TComplex); begin z := CReal(z); end;

function CImag(const z: TComplex): TComplex;
begin
  Result.real := z.imag;
  Result.imag := 0;
end;

procedure CImagV(var z: TComplex); begin z := CImag(z); end;

function CSqrt(const z: TComplex): TComplex;
var r, t: Extended;
begin
  r := System.Sqrt(System.Sqrt(z.real * z.real + z.imag * z.imag));
  t := Math.ArcTan2(z.imag, z.real) / 2;
  Result.real := r * System.Cos(t);
  Result.imag := r * System.Sin(t);
end;

procedure CSqrtV(var z: TComplex); begin z := CSqrt(z); end;

function CExp(const z: TComplex): TComplex;
var r: Extended;
begin
  r := System.Exp(z.real);
  Result.real := r * System.Cos(z.imag);
  Result.imag := r * System.Sin(z.imag);
end;

procedure CExpV(var z: TComplex); begin z := CExp(z); end;

function CLn(const z: TComplex): TComplex;
begin
  Result.real := System.Ln(z.real * z.real + z.imag * z.imag) / 2;
  Result.imag := Math.ArcTan2(z.imag, z.real);
end;

procedure CLnV(var z: TComplex); begin z := CLn(z); end;

function CSin(const z: TComplex): TComplex;
begin
  Result.real := System.Sin(z.real) * Math.Cosh(z.imag);
  Result.imag := System.Cos(z.real) * Math.Sinh(z.imag);
end;

procedure CSinV(var z: TComplex); begin z := CSin(z); end;

function CCos(const z: TComplex): TComplex;
begin
  Result.real := System.Cos(z.real) * Math.Cosh(z.imag);
  Result.imag := -System.Sin(z.real) * Math.Sinh(z.imag);
end;

procedure CCosV(var z: TComplex); begin z := CCos(z); end;

function CTan(const z: TComplex): TComplex;
begin
  Result := CDiv(CSin(z), CCos(z));
end;

procedure CTanV(var z: TComplex); begin z := CTan(z); end;

function CCotan(const z: TComplex): TComplex;
begin
  Result := CDiv(CCos(z), CSin(z));
end;

procedure CCotanV(var z: TComplex); begin z := CCotan(z); end;

function CSinh(const z: TComplex): TComplex;
begin
  Result.real := Math.Sinh(z.real) * System.Cos(z.imag);
  Result.imag := Math.Cosh(z.real) * System.Sin(z.imag);
end;

procedure CSinhV(var z: TComplex); begin z := CSinh(z); end;

function CCosh(const z: TComplex): TComplex;
begin
  Result.real := Math.Cosh(z.real) * System.Cos(z.imag);
  Result.imag := Math.Sinh(z.real) * System.Sin(z.imag);
end;

procedure CCoshV(var z: TComplex); begin z := CCosh(z); end;

function CCosh2(const z: TComplex): TComplex;
begin
  Result := CCosh(z);
end;

procedure CCosh2V(var z: TComplex); begin z := CCosh2(z); end;

function CTanh(const z: TComplex): TComplex;
begin
  Result := CDiv(CSinh(z), CCosh(z));
end;

procedure CTanhV(var z: TComplex); begin z := CTanh(z); end;

function CCotanh(const z: TComplex): TComplex;
begin
  Result := CDiv(CCosh(z), CSinh(z));
end;

procedure CCotanhV(var z: TComplex); begin z := CCotanh(z); end;

function CASin(const z: TComplex): TComplex;
begin
  Result := CMul(MakeComplex(0, -1), CLn(CAdd(CMul(MakeComplex(0, 1), z), CSqrt(CSub(MakeComplex(1, 0), CSqr(z))))));
end;

procedure CASinV(var z: TComplex); begin z := CASin(z); end;

function CACos(const z: TComplex): TComplex;
begin
  Result := CSub(MakeComplex(Pi / 2, 0), CASin(z));
end;

procedure CACosV(var z: TComplex); begin z := CACos(z); end;

function CATan(const z: TComplex): TComplex;
begin
  Result := CMul(MakeComplex(0, 0.5), CLn(CDiv(CAdd(MakeComplex(0, 1), z), CSub(MakeComplex(0, 1), z))));
end;

procedure CATanV(var z: TComplex); begin z := CATan(z); end;

function CASinh(const z: TComplex): TComplex;
begin
  Result := CLn(CAdd(z, CSqrt(CAdd(CSqr(z), MakeComplex(1, 0)))));
end;

procedure CASinhV(var z: TComplex); begin z := CASinh(z); end;

function CACosh(const z: TComplex): TComplex;
begin
  Result := CLn(CAdd(z, CMul(CSqrt(CAddR(z, 1)), CSqrt(CSubR(z, 1)))));
end;

procedure CACoshV(var z: TComplex); begin z := CACosh(z); end;

function CATanh(const z: TComplex): TComplex;
begin
  Result := CMulR(CLn(CDiv(CAdd(MakeComplex(1, 0), z), CSub(MakeComplex(1, 0), z))), 0.5);
end;

procedure CATanhV(var z: TComplex); begin z := CATanh(z); end;

procedure CSqrRecipV(var z: TComplex); begin z := CRev(CSqr(z)); end;

procedure CTripRecipV(var z: TComplex); begin z := CRev(CTriple(z)); end;

procedure CFourRecipV(var z: TComplex); begin z := CRev(CFour(z)); end;

procedure CSin_zzV(var z: TComplex); begin z := CSin(CSqr(z)); end;

procedure CCos_zzV(var z: TComplex); begin z := CCos(CSqr(z)); end;

function Sin(const z: TComplex): TComplex; begin Result := CSin(z); end;
function Sin(const x: Extended): Extended; begin Result := System.Sin(x); end;

function Cos(const z: TComplex): TComplex; begin Result := CCos(z); end;
function Cos(const x: Extended): Extended; begin Result := System.Cos(x); end;

function Tan(const z: TComplex): TComplex; begin Result := CTan(z); end;
function Tan(const x: Extended): Extended; begin Result := Math.Tan(x); end;

function Exp(const z: TComplex): TComplex; begin Result := CExp(z); end;
function Exp(const x: Extended): Extended; begin Result := System.Exp(x); end;

function Ln(const z: TComplex): TComplex; begin Result := CLn(z); end;
function Ln(const x: Extended): Extended; begin Result := System.Ln(x); end;

function Sqrt(const z: TComplex): TComplex; begin Result := CSqrt(z); end;
function Sqrt(const x: Extended): Extended; begin Result := System.Sqrt(x); end;

function Sinh(const z: TComplex): TComplex; begin Result := CSinh(z); end;
function Sinh(const x: Extended): Extended; begin Result := Math.Sinh(x); end;

function Cosh(const z: TComplex): TComplex; begin Result := CCosh(z); end;
function Cosh(const x: Extended): Extended; begin Result := Math.Cosh(x); end;

function Tanh(const z: TComplex): TComplex; begin Result := CTanh(z); end;
function Tanh(const x: Extended): Extended; begin Result := Math.Tanh(x); end;

end.
