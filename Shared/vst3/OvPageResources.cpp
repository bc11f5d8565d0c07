/*
 * Answers the web view's requests from the files embedded in the product. The request path is cut
 * down to a file name, matched against the names the descriptor's lookup functions give, and
 * returned as bytes with a MIME type chosen by its ending.
 */
#include "OvPageResources.h"

namespace ov
{

juce::String mimeTypeForPath (const juce::String& path)
{
    static const std::pair<const char*, const char*> types[] = {
        { ".html", "text/html" },       { ".css", "text/css" },   { ".js", "text/javascript" },
        { ".woff2", "font/woff2" },     { ".png", "image/png" },  { ".svg", "image/svg+xml" },
        { ".jpg", "image/jpeg" },       { ".json", "application/json" },
    };
    for (const auto& [ending, type] : types)
        if (path.endsWithIgnoreCase (ending))
            return type;
    return "application/octet-stream";
}

std::optional<WebResource> findPageResource (const ProductDescriptor& d, const juce::String& requestPath)
{
    // A request without a slash is taken whole, so "brm.css" and "/brm.css" find the same file.
    auto path = requestPath.contains ("/") ? requestPath.fromFirstOccurrenceOf ("/", false, false) : requestPath;
    if (path.contains ("?"))
        path = path.upToFirstOccurrenceOf ("?", false, false);
    if (path.isEmpty())
        path = "index.html";

    if (d.resourceNames == nullptr || d.lookupResource == nullptr || d.lookupResourceFileName == nullptr)
        return std::nullopt;

    const auto wanted = path.toStdString();
    for (int i = 0; i < d.resourceCount; ++i)
    {
        // The resource name is just a key; the file name to compare with has to be looked up from
        // it.
        const char* fileName = d.lookupResourceFileName (d.resourceNames[i]);
        if (fileName == nullptr || wanted != fileName)
            continue;

        int size = 0;
        const char* bytes = d.lookupResource (d.resourceNames[i], size);
        WebResource r;
        // A matching entry without bytes still returns a resource, with empty data, rather than
        // none.
        if (bytes != nullptr && size > 0)
            r.data.assign (reinterpret_cast<const std::byte*> (bytes), reinterpret_cast<const std::byte*> (bytes) + size);
        r.mimeType = mimeTypeForPath (path);
        return r;
    }
    return std::nullopt;
}

} // namespace ov
