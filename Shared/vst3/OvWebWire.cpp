/*
 * Turns frames into length-prefixed bytes, writes them to a descriptor, and cuts them back out of
 * a stream. The layout lives in both encode and Decoder::next, so a change to one needs the other.
 * Fields are copied out, so a Frame outlives the decoder's buffer.
 */
#include "OvWebWire.h"

#include <cerrno>
#include <unistd.h>

namespace ov::wire
{

namespace
{
void putU32 (std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back ((char) ((v >> (8 * i)) & 0xffu));
}

uint32_t getU32 (const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= (uint32_t) (uint8_t) s[at + (size_t) i] << (8 * i);
    return v;
}
} // namespace

std::string encode (const Frame& f)
{
    // Counts the type byte but not the length prefix itself: fields "ab" and "" give 1 + 6 + 4 =
    // 11, 15 bytes in all.
    size_t body = 1;
    for (const auto& field : f.fields)
        body += 4 + field.size();

    std::string out;
    out.reserve (4 + body);
    putU32 (out, (uint32_t) body);
    out.push_back ((char) f.type);
    for (const auto& field : f.fields)
    {
        putU32 (out, (uint32_t) field.size());
        out += field;
    }
    return out;
}

Decoder::Step Decoder::next (Frame& out)
{
    const size_t have = buffer.size() - start;
    if (have < 4)
        return Step::needMore;

    const uint32_t body = getU32 (buffer, start);
    if (body < 1 || body > maxFrameBytes)
        return Step::broken;
    // start stays put, so the same frame is tried again once more bytes are fed.
    if (have - 4 < body)
        return Step::needMore;

    const size_t begin = start + 4, end = begin + body;
    out.type = (Type) (uint8_t) buffer[begin];
    out.fields.clear();

    for (size_t at = begin + 1; at < end;)
    {
        if (end - at < 4)
            return Step::broken;
        const uint32_t len = getU32 (buffer, at);
        at += 4;
        // Compared with what is left, so a huge len can't wrap a sum.
        if (len > end - at)
            return Step::broken;
        out.fields.emplace_back (buffer, at, len);
        at += len;
    }

    start = end;
    // Erasing shifts the unread rest, so it waits until over half is consumed.
    if (start > 65536 && start * 2 > buffer.size())
    {
        buffer.erase (0, start);
        start = 0;
    }
    else if (start == buffer.size())
    {
        buffer.clear();
        start = 0;
    }
    return Step::frame;
}

bool writeAll (int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const auto n = ::write (fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t) n;
    }
    return true;
}

} // namespace ov::wire
