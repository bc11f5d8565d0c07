#pragma once

#include "OvProductDescriptor.h"
#include "OvWebView.h"

namespace ov
{

/** The MIME type the page gets for a file, by the path's ending (any case). */
juce::String mimeTypeForPath (const juce::String& path);

/** The embedded file for a browser request path ("/brm.css?v=3", "/", ""): the text after the
    first "/" without its query, "index.html" when empty, matched exactly against the product's
    file names. None when no file has that name. */
std::optional<WebResource> findPageResource (const ProductDescriptor& d, const juce::String& path);

} // namespace ov
