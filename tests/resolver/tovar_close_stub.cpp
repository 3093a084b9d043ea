// The plug-in factory refers to the driver's close export; ELF leaves that weak
// reference empty in a program without the driver, PE needs a definition.
#include "Tovar.h"

extern "C" ViStatus _VI_FUNC Tovar_close(ViSession) { return VI_SUCCESS; }
