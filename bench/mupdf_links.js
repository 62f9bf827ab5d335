// MuPDF's links and outline of a document, one JSON object a line, for bench/compare_links.py:
//   mutool run bench/mupdf_links.js FILE
// {"page": N, "bounds": [x0, y0, x1, y1] in points, "uri": URI, "target": page from 0 or -1}
// {"outline": LEVEL, "title": TITLE, "uri": URI, "target": page from 0 or -1}
var doc = new Document(scriptArgs[0]);
function target(uri) {
    try {
        var found = doc.resolveLink(uri);
        return typeof found === "object" ? found.page : found;
    } catch (e) {
        return -1;
    }
}
for (var i = 0; i < doc.countPages(); i++) {
    var links = doc.loadPage(i).getLinks();
    for (var k = 0; k < links.length; k++) {
        var b = links[k].bounds;
        print(JSON.stringify({page: i + 1, bounds: [b[0], b[1], b[2], b[3]], uri: links[k].uri,
                              target: target(links[k].uri)}));
    }
}
function walk(items, level) {
    for (var i = 0; items && i < items.length; i++) {
        print(JSON.stringify({outline: level, title: items[i].title, uri: items[i].uri,
                              target: target(items[i].uri)}));
        walk(items[i].down, level + 1);
    }
}
walk(doc.loadOutline(), 1);
