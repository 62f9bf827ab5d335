// The document-structure records as JSON: links, outlines and what a page dropped.
#ifndef XPSFILTER_HOST_OUTPUTS_STRUCTURE_JSON_H_
#define XPSFILTER_HOST_OUTPUTS_STRUCTURE_JSON_H_

#include <set>
#include <string>
#include <vector>

#include "core/document_structure.h"
#include "outputs/json.h"

namespace xpshost {

// The link as a JSON object: x, y, width, height, uri, target_document, target_page (1-based, or
// null when external or unknown).
void WriteLink(JsonWriter& json, const PageLink& link);

// The entries of documents' outlines, in order, as a JSON array of one object a document that
// has any or whose structure part is `damaged`, {"document", "damaged", "outline"}; each entry
// {"level", "title", "target", "target_document", "target_page", "children"}, nested by level.
void WriteOutlines(JsonWriter& json, const std::vector<OutlineEntry>& entries,
                   const std::set<int>& damaged);

// The counters of what the page dropped, as a JSON object.
void WriteDropped(JsonWriter& json, const PageReport& report);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_STRUCTURE_JSON_H_
