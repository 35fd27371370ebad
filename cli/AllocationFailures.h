#pragma once
// Every allocator the conversion uses ends the run the same way when memory
// runs out: "Out of memory." and exit code 2, never a signal and never a
// run that goes on with data silently missing.

namespace VELDRUN {

// operator new, the program's arrays and strings (through the new handler),
// the FBX side's memory handlers and Bullet's allocator. Call first in main.
void InstallAllocationFailureExits();

}  // namespace VELDRUN
