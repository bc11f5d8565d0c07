#pragma once

// The messages between the editor's web view and its helper program. Each message on a pipe is
// a frame: a 32-bit little-endian length of what follows, one type byte, then the fields, each
// a 32-bit little-endian length and that many bytes. Plain C++ only: the helper builds it too.

#include <cstdint>
#include <string>
#include <vector>

namespace ov::wire
{

enum class Type : uint8_t
{
    // editor -> helper
    navigate = 1,    // url
    resource = 2,    // request id, "1" found / "0" not found, MIME type, bytes
    emit = 3,        // event id, JSON text
    evaluate = 4,    // request id, script
    size = 5,        // width, height (device pixels, decimal text)
    visible = 6,     // "1" the editor shows the view, "0" it does not
    quit = 7,

    // helper -> editor
    request = 64,    // request id, path (without scheme and host)
    event = 65,      // event id, JSON text
    result = 66,     // request id, "1" ok / "0" error, JSON text or error message
    loaded = 67,     // url
    viewSize = 68,   // width, height of the page's view (device pixels)
    rendering = 69,  // "cpu" or "gpu", why (the GL renderer, "forced", or why there is none)
    shown = 70,      // "1" the page can be seen, "0" it can't (its window hidden, unmapped or covered)
    pageEnded = 71   // why ("crashed", "memory" or "ended"), "1" the page is reloaded / "0" it stays down
};

struct Frame
{
    Type type {};
    std::vector<std::string> fields;

    const std::string& field (size_t i) const
    {
        static const std::string none;
        return i < fields.size() ? fields[i] : none;
    }
};

/** The longest frame either side accepts; a longer length means the stream is broken. */
constexpr uint32_t maxFrameBytes = 64u * 1024u * 1024u;

std::string encode (const Frame& f);

/** Writes all of the bytes to a pipe or socket, going on after a signal interrupts it; false when
    it breaks (the other end has gone). */
bool writeAll (int fd, const std::string& bytes);

/** Collects bytes from a stream and cuts whole frames off its front. */
class Decoder
{
public:
    void feed (const char* data, size_t n) { buffer.append (data, n); }

    enum class Step { frame, needMore, broken };

    /** Takes the next whole frame off the buffer. After `broken` the stream can't be trusted. */
    Step next (Frame& out);

private:
    std::string buffer;
    size_t start = 0;
};

} // namespace ov::wire
