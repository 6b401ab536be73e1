/* Common helpers of the public headers. */
#ifndef ORV_COMMON_H
#define ORV_COMMON_H

#include <stddef.h>

#ifdef __cplusplus
#define ORV_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ORV_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#endif
