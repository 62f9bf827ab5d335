// The document-structure records as JSON: links, outlines and what a page dropped.
#ifndef XPSFILTER_HOST_OUTPUTS_STRUCTURE_JSON_H_
#define XPSFILTER_HOST_OUTPUTS_STRUCTURE_JSON_H_

#include <set>
#include <string>
#include <vector>

#include "core/document_structure.h"

namespace xpshost {

// The link as a JSON object: x, y, width, height, uri, target_document, target_page (1-based, or
// null when external or unknown).
std::string LinkJson(const PageLink& link);

// The entries of documents' outlines, in order, as a JSON array of one object a document that
// has any or whose structure part is `damaged`, {"document", "damaged", "outline"}; each entry
// {"level", "title", "target", "target_document", "target_page", "children"}, nested by level.
std::string OutlinesJson(const std::vector<OutlineEntry>& entries, const std::set<int>& damaged);

// The counters of what the page dropped, as a JSON object.
std::string DroppedJson(const PageReport& report);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_STRUCTURE_JSON_H_
