// Text as the XML and SVG outputs write it, escaped in one place: character data and attribute
// values, CSS strings inside attributes (font-family), and URIs for an href.
#ifndef XPSFILTER_HOST_OUTPUTS_XML_TEXT_H_
#define XPSFILTER_HOST_OUTPUTS_XML_TEXT_H_

#include <string>
#include <string_view>

namespace xpshost {

// Appends UTF-8 `text` as XML character data or a quoted attribute's value: <, >, & and " as
// entities; control characters other than the tab as spaces; characters that XML cannot hold
// (U+FFFE, U+FFFF) and bytes that are no well-formed UTF-8 as U+FFFD, so that the document
// stays well-formed whatever the text.
void AppendXmlText(std::string& out, std::string_view text);
std::string XmlText(std::string_view text);

// Writes XML into `out` as it is given: elements, their attributes (values escaped, numbers as
// the outputs write them), character data (escaped) and end tags. The caller gives well-nested
// calls.
class XmlWriter {
  public:
    explicit XmlWriter(std::string& out) : out_(out) {}

    // "<name", for its attributes to follow.
    XmlWriter& Start(std::string_view name) {
        out_ += '<';
        out_ += name;
        return *this;
    }
    // ` name="value"`.
    XmlWriter& Attribute(std::string_view name, std::string_view value);
    XmlWriter& Attribute(std::string_view name, double value);
    // The x, y, width and height attributes of a box.
    XmlWriter& Box(double x, double y, double width, double height) {
        return Attribute("x", x)
            .Attribute("y", y)
            .Attribute("width", width)
            .Attribute("height", height);
    }
    // ">" after the attributes of an element with content; "/>" of one without.
    XmlWriter& EndStart() {
        out_ += '>';
        return *this;
    }
    XmlWriter& EndEmpty() {
        out_ += "/>";
        return *this;
    }
    XmlWriter& Text(std::string_view text) {
        AppendXmlText(out_, text);
        return *this;
    }
    XmlWriter& End(std::string_view name) {
        out_ += "</";
        out_ += name;
        out_ += '>';
        return *this;
    }
    XmlWriter& Line() {
        out_ += '\n';
        return *this;
    }

  private:
    std::string& out_;
};

// `text` as a CSS string in single quotes, as a font-family names a family: quotes and
// backslashes escaped for CSS; XmlText of it goes into the attribute.
std::string CssString(std::string_view text);

// Whether a link's URI may be written as an href: http, https and mailto (in any case). Other
// schemes (javascript:, data:, file:, ...) would run script or reach the reader's files when
// the page is opened or served.
bool IsSafeLinkUri(std::string_view uri);

// A URI whose escapes the filter decoded, escaped again where a URI may not hold the byte as
// it is (blanks, controls, quotes, bytes beyond ASCII), for an href.
std::string PercentEncoded(std::string_view uri);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_XML_TEXT_H_
