/*
 * Binds this library build to the Harbor family.
 */
#include "Family.h"

simbackend::Family simbackend::libraryFamily() { return Family::Harbor; }
