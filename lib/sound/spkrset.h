// spkrset.h - the speaker routine under sound1; not part of zul.h.
#ifndef ZUL_LIB_SOUND_SPKRSET_H
#define ZUL_LIB_SOUND_SPKRSET_H

#include <stdint.h>

namespace zul {

// Switches the speaker off and sets timer channel 2 to mode 3; for a
// divisor other than 0 it then loads the divisor and switches the speaker
// on.
void spkrset(uint16_t divisor);

}  // namespace zul

#endif  // ZUL_LIB_SOUND_SPKRSET_H
