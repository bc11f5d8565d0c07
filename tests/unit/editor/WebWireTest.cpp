// The frames between the editor and its browser helper.

#include "OvWebWire.h"

#include <gtest/gtest.h>

namespace
{

using ov::wire::Decoder;
using ov::wire::Frame;
using ov::wire::Type;

// All frames are encoded into one stream, which is then fed in pieces of several sizes. The
// decoder has to hold incomplete bytes between feeds and give back the same frames each time.
TEST (WebWire, FramesSurviveAnySplitOfTheStream)
{
    // The length is passed because the literal contains zero bytes; without it the string would
    // end at the first one.
    const std::string binary ("\0\x01\xff zero\0inside", 15);
    const std::vector<Frame> frames = {
        { Type::request, { "17", "/brm.css?v=3" } },
        { Type::resource, { "17", "1", "text/css", binary } },
        { Type::quit, {} },
        { Type::event, { "ov", std::string (200000, 'x') } },
        { Type::emit, { "", "" } },
    };
    std::string stream;
    for (const auto& f : frames)
        stream += ov::wire::encode (f);

    // Single bytes cut every frame at every place, while the whole stream at once puts several
    // frames into one feed.
    for (size_t chunk : { (size_t) 1, (size_t) 3, (size_t) 4096, stream.size() })
    {
        Decoder d;
        std::vector<Frame> got;
        for (size_t at = 0; at < stream.size(); at += chunk)
        {
            d.feed (stream.data() + at, std::min (chunk, stream.size() - at));
            Frame f;
            Decoder::Step s;
            // One feed can complete several frames or none, so next is called until it has no more
            // to give.
            while ((s = d.next (f)) == Decoder::Step::frame)
                got.push_back (f);
            ASSERT_EQ (s, Decoder::Step::needMore);
        }
        ASSERT_EQ (got.size(), frames.size()) << chunk;
        for (size_t i = 0; i < frames.size(); ++i)
        {
            EXPECT_EQ (got[i].type, frames[i].type);
            EXPECT_EQ (got[i].fields, frames[i].fields);
        }
        EXPECT_EQ (got[1].field (3), binary);
        // The quit frame has no fields; asking for one past the end gives an empty string.
        EXPECT_EQ (got[2].field (0), "");
    }
}

TEST (WebWire, BrokenStreamsAreRecognised)
{
    auto broken = [] (const std::string& bytes)
    {
        Decoder d;
        d.feed (bytes.data(), bytes.size());
        Frame f;
        return d.next (f) == Decoder::Step::broken;
    };
    EXPECT_TRUE (broken (std::string ("\0\0\0\0", 4)));                 // no type byte
    // Four length bytes are enough to refuse the frame; the decoder does not wait for a body.
    EXPECT_TRUE (broken (std::string ("\xff\xff\xff\xff", 4)));         // beyond the largest frame
    EXPECT_TRUE (broken (std::string ("\x03\0\0\0\x41\x05\0", 7)));     // a field longer than its frame
    // The length says nine bytes and one has come, so the decoder waits.
    EXPECT_FALSE (broken (std::string ("\x09\0\0\0\x41", 5)));          // only not complete yet
}

} // namespace
