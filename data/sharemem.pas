unit ShareMem;
{ Formula libraries name this unit first. Its memory-sharing role has no meaning on Linux:
  a formula library shares no heap with the program (heap-managed types are refused in
  formula text), so the unit is empty. }

interface

implementation

end.
