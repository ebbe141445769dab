#include "service/MpegLayerDecoder.h"

namespace sonavix {

// Layer III decoding is not part of this build yet: its frames are read and skipped.
std::unique_ptr<MpegLayerDecoder> makeMpegLayer3Decoder(MpegSynthesis&, MpegSynthesis*)
{
    return nullptr;
}

} // namespace sonavix
