/* A standard VISA types header included before and after the public header. */
#include <visatype.h>
#include "Tovar.h"
#include <visatype.h>

ViStatus closeBoth(ViSession a, ViSession b);

ViStatus closeBoth(ViSession a, ViSession b) {
    ViStatus first = Tovar_close(a);
    ViStatus second = Tovar_close(b);
    return first < 0 ? first : second;
}
