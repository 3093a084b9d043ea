/* Stand-in for a standard VISA types header: same guard, same types. */
#ifndef __VISATYPE_HEADER__
#define __VISATYPE_HEADER__
#define _VI_FUNC
#define _VI_INT64_UINT64_DEFINED
/* These widths match what the public header's assertions require. ViInt32 is int, ViBoolean is
   16-bit unsigned, ViSession and ViAttr are unsigned 32-bit, and ViStatus is signed 32-bit. Any
   second definition of the same typedef in C must name exactly the same type. */
typedef unsigned long long ViUInt64;
typedef signed long long ViInt64;
typedef unsigned int ViUInt32;
typedef signed int ViInt32;
typedef unsigned short ViUInt16;
typedef signed short ViInt16;
typedef char ViChar;
typedef void* ViAddr;
typedef double ViReal64;
typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViString ViRsrc;
typedef ViUInt16 ViBoolean;
typedef ViInt32 ViStatus;
typedef ViUInt32 ViObject;
typedef ViObject ViSession;
typedef ViUInt32 ViAttr;
#define VI_NULL (0)
#define VI_TRUE (1)
#define VI_FALSE (0)
#endif
