// Writes the seed inputs of the fuzz targets, made from the test fixtures, into FOLDER/TARGET/.
//
//   make_seeds FOLDER
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "colour_images.h"
#include "jpegxr_images.h"
#include "package_builder.h"
#include "truetype_writer.h"

namespace {

namespace fs = std::filesystem;
using xpswriter::PackageBuilder;

const std::string kNs = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";
const std::string kGuid = "B0C1D2E3-F4A5-B6C7-D8E9-0123456789AB";

std::string Page() {
    return "<FixedPage" + kNs +
           " Width=\"816\" Height=\"1056\" xmlns:mc=\"http://schemas."
           "openxmlformats.org/markup-compatibility/2006\"><Canvas RenderTransform=\"2,0,0,2,5,5\">"
           "<Glyphs UnicodeString=\"a&amp;b&#x263A;\" OriginX=\"1\" OriginY=\"2\" "
           "FontRenderingEmSize=\"12\" Fill=\"#FF0000\" StyleSimulations=\"BoldSimulation\"/>"
           "<Path Data=\"M 0,0 L 10,10 C 1,2 3,4 5,6 Q 1,1 2,2 A 5,5 0 0 1 10,0 Z\" "
           "Fill=\"sc#1,0.5,0.2\"><Path.RenderTransform><MatrixTransform Matrix=\"1,0,0,1,3,3\"/>"
           "</Path.RenderTransform></Path></Canvas><mc:AlternateContent><mc:Choice Requires=\"x\">"
           "<Path Data=\"M1,1\"/></mc:Choice><mc:Fallback><Glyphs Indices=\"43;(1:2)5,30\"/>"
           "</mc:Fallback></mc:AlternateContent></FixedPage>";
}

std::u16string Units(const std::string& text) { return {text.begin(), text.end()}; }

std::string Bytes(const std::u16string& units) {
    return {reinterpret_cast<const char*>(units.data()), units.size() * 2};
}

void Write(const fs::path& folder, const std::string& name, const std::string& bytes) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds FOLDER\n";
        return 2;
    }
    const fs::path root(argv[1]);
    const std::string font = xpswriter::BuildTrueTypeFont();

    PackageBuilder two_documents;
    two_documents.AddPage(Page()).AddPage(Page()).StartDocument().AddPage(Page());
    two_documents.SetCoreProperties("<dc:title>T</dc:title>");
    PackageBuilder with_font;
    with_font.AddPage("<FixedPage" + kNs + "><Glyphs UnicodeString=\"x\" FontUri=\"/F/" + kGuid +
                      ".odttf\"/></FixedPage>");
    with_font.AddPart("F/" + kGuid + ".odttf", xpswriter::ObfuscateFont(font, kGuid));
    PackageBuilder stored;
    stored.SetEntryOptions({.compression = xpswriter::Compression::kStored});
    stored.AddPage(Page());
    Write(root / "stream", "two-documents", std::string(1, '\x05') + two_documents.Build());
    Write(root / "stream", "font", std::string(1, '\0') + with_font.Build());
    Write(root / "stream", "stored", std::string(1, '\xFF') + stored.Build());
    // Links, LinkTargets and an outline, read with every extension.
    PackageBuilder structure;
    structure.AddPage("<FixedPage" + kNs + "><Canvas FixedPage.NavigateUri=\"#b\"><Path " +
                      "Data=\"M 0,0 L 9,9\" Fill=\"#000000\" FixedPage.NavigateUri=\"#2\"/>" +
                      "</Canvas></FixedPage>");
    structure.AddPage(Page());
    structure.AddPart(PackageBuilder::DocumentPartName(1),
                      "<FixedDocument" + kNs + "><PageContent Source=\"Pages/1.fpage\"/>" +
                          "<PageContent Source=\"Pages/2.fpage\"><PageContent.LinkTargets>" +
                          "<LinkTarget Name=\"b\"/></PageContent.LinkTargets></PageContent>" +
                          "</FixedDocument>");
    structure.AddPart("Documents/1/_rels/FixedDocument.fdoc.rels",
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                      "relationships\"><Relationship Id=\"s\" Type=\"http://schemas.microsoft."
                      "com/xps/2005/06/documentstructure\" Target=\"S.struct\"/></Relationships>");
    structure.AddPart("Documents/1/S.struct",
                      "<DocumentStructure xmlns=\"http://schemas.microsoft.com/xps/2005/06/"
                      "documentstructure\"><DocumentStructure.Outline><DocumentOutline>"
                      "<OutlineEntry OutlineLevel=\"1\" Description=\"B\" OutlineTarget=\"#b\"/>"
                      "<OutlineEntry OutlineLevel=\"2\" Description=\"C\" OutlineTarget=\"#2\"/>"
                      "</DocumentOutline></DocumentStructure.Outline></DocumentStructure>");
    Write(root / "stream", "structure", std::string(1, '\x80') + structure.Build());
    // A page's story, its names among the page's elements, read with every extension.
    PackageBuilder story;
    story.AddPage("<FixedPage" + kNs + "><Glyphs Name=\"a\" UnicodeString=\"x\"/><Path " +
                  "Name=\"b\" Data=\"M 0,0 L 9,9\" Fill=\"#000000\"/></FixedPage>");
    story.AddPart("Documents/1/Pages/_rels/1.fpage.rels",
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                  "relationships\"><Relationship Id=\"f\" Type=\"http://schemas.microsoft."
                  "com/xps/2005/06/storyfragments\" Target=\"1.frag\"/></Relationships>");
    story.AddPart("Documents/1/Pages/1.frag",
                  "<StoryFragments xmlns=\"http://schemas.microsoft.com/xps/2005/06/"
                  "documentstructure\"><StoryFragment StoryName=\"S\" FragmentType=\"Header\">"
                  "<StoryBreak/><SectionStructure><TableStructure><TableRowGroupStructure>"
                  "<TableRowStructure><TableCellStructure RowSpan=\"2\"><ParagraphStructure>"
                  "<NamedElement NameReference=\"a\"/></ParagraphStructure></TableCellStructure>"
                  "</TableRowStructure></TableRowGroupStructure></TableStructure><ListStructure "
                  "StartIndex=\"3\"><ListItemStructure><FigureStructure><NamedElement "
                  "NameReference=\"b\"/></FigureStructure></ListItemStructure></ListStructure>"
                  "</SectionStructure></StoryFragment></StoryFragments>");
    Write(root / "stream", "story", std::string(1, '\x80') + story.Build());

    // Every brush: visual brushes tiled and flipped, strokes and opacity masks of gradients and
    // images, context colours through a profile part and without one; every extension.
    PackageBuilder brushes;
    const std::string half =
        "<LinearGradientBrush MappingMode=\"RelativeToBoundingBox\" EndPoint=\"1,0\">"
        "<LinearGradientBrush.GradientStops><GradientStop Color=\"#FF000000\" Offset=\"0\"/>"
        "<GradientStop Color=\"#00000000\" Offset=\"1\"/></LinearGradientBrush.GradientStops>"
        "</LinearGradientBrush>";
    const std::string image =
        "<ImageBrush ImageSource=\"/i.png\" Viewbox=\"0,0,2,2\" ViewboxUnits=\"Absolute\" "
        "Viewport=\"0,0,5,5\" ViewportUnits=\"Absolute\" TileMode=\"FlipXY\"/>";
    brushes.AddPage(
        "<FixedPage" + kNs + "><Path Data=\"M 0,0 L 50,0 50,50 Z\"><Path.Fill><VisualBrush " +
        "Viewbox=\"0,0,10,10\" Viewport=\"0,0,20,20\" TileMode=\"FlipX\"><VisualBrush.Visual>" +
        "<Canvas><Path Data=\"M 0,0 L 5,5\" Stroke=\"ContextColor /c.icc 1,0,1,0,0\"/><Glyphs " +
        "UnicodeString=\"v\" Fill=\"ContextColor /none.icc 0.5,1,0,0,0\"/></Canvas>" +
        "</VisualBrush.Visual></VisualBrush></Path.Fill><Path.OpacityMask>" + half +
        "</Path.OpacityMask></Path><Canvas><Canvas.OpacityMask>" + image +
        "</Canvas.OpacityMask><Path Data=\"M 0,0 L 9,9\" StrokeThickness=\"3\"><Path.Stroke>" +
        half + "</Path.Stroke></Path><Path Data=\"M 0,9 L 9,0\"><Path.Stroke>" + image +
        "</Path.Stroke></Path></Canvas></FixedPage>");
    brushes.AddPart("c.icc", fixtures::BlackOnlyCmykProfile());
    brushes.AddPart("i.png", std::string("\x89PNG\r\n\x1a\n", 8));
    Write(root / "stream", "brushes", std::string(1, '\x80') + brushes.Build());

    // Pages with dictionaries (the dictionary part after a zero byte) and element geometry.
    const std::string keys =
        " xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\"";
    const std::string entries =
        "<PathGeometry x:Key=\"g\" Figures=\"M 0,0 L 9,0 9,9 Z\" Transform=\"{StaticResource t}\"/>"
        "<MatrixTransform x:Key=\"t\" Matrix=\"1,0,0,1,5,5\"/>"
        "<SolidColorBrush x:Key=\"b\" Color=\"#FF0000\"/>";
    const std::string uses =
        "<Path Data=\"{StaticResource g}\" Fill=\"{StaticResource b}\" "
        "RenderTransform=\"{StaticResource t}\"/>";
    Write(root / "resources", "inline",
          "<FixedPage" + kNs + keys + "><FixedPage.Resources><ResourceDictionary>" + entries +
              "</ResourceDictionary></FixedPage.Resources><Canvas><Canvas.Resources>"
              "<ResourceDictionary>" +
              entries + "</ResourceDictionary></Canvas.Resources>" + uses + "</Canvas>" + uses +
              "</FixedPage>");
    Write(root / "resources", "remote",
          "<FixedPage" + kNs +
              "><FixedPage.Resources><ResourceDictionary "
              "Source=\"/Resources/d.dict\"/></FixedPage.Resources>" +
              uses + "</FixedPage>" + std::string(1, '\0') + "<ResourceDictionary" + kNs + keys +
              ">" + entries + "</ResourceDictionary>");
    Write(root / "resources", "figures",
          "<FixedPage" + kNs +
              "><Path Fill=\"#000000\"><Path.Data><PathGeometry "
              "Figures=\"M 1,1 L 2,2\"><PathFigure StartPoint=\"0,0\" IsClosed=\"true\">"
              "<PolyLineSegment Points=\"5,5 9,0\"/><PolyBezierSegment Points=\"1,1 2,2 3,3\"/>"
              "<PolyQuadraticBezierSegment Points=\"4,4 5,0\"/><ArcSegment Point=\"9,9\" "
              "Size=\"3,2\" RotationAngle=\"15\" IsLargeArc=\"true\" SweepDirection=\"Clockwise\"/>"
              "</PathFigure></PathGeometry></Path.Data></Path></FixedPage>");

    Write(
        root / "resources", "paint",
        "<FixedPage" + kNs +
            "><Canvas Opacity=\"0.5\" Clip=\"M 0,0 L 9,0 9,9 Z\"><Path "
            "Data=\"M 0,0 L 9,9\" Stroke=\"#80000000\" StrokeDashArray=\"1 2\" Clip=\"M 1,1 L "
            "5,5\">"
            "<Path.Fill><ImageBrush ImageSource=\"../i.png\" Viewbox=\"0,0,2,2\" "
            "Viewport=\"0,0,9,9\" ViewboxUnits=\"Absolute\" ViewportUnits=\"Absolute\">"
            "<ImageBrush.Transform><MatrixTransform Matrix=\"1,0,0,1,2,2\"/></ImageBrush.Transform>"
            "</ImageBrush></Path.Fill></Path><Glyphs UnicodeString=\"a\" Clip=\"M 0,0 L 1,1\">"
            "<Glyphs.Fill><LinearGradientBrush><LinearGradientBrush.GradientStops><GradientStop "
            "Color=\"#80FF0000\" Offset=\"0\"/></LinearGradientBrush.GradientStops>"
            "</LinearGradientBrush></Glyphs.Fill></Glyphs></Canvas></FixedPage>");

    // Visual brushes: inline, a brush resource painted twice, a Visual resource, and a brush
    // whose content paints with itself.
    const std::string visual =
        "<VisualBrush x:Key=\"v\" Viewbox=\"0,0,9,9\" Viewport=\"0,0,18,18\" "
        "ViewboxUnits=\"Absolute\" ViewportUnits=\"Absolute\" Transform=\"1,0,0,1,2,2\">"
        "<VisualBrush.Visual><Canvas><Glyphs UnicodeString=\"v\" OriginX=\"1\" OriginY=\"5\"/>"
        "<Path Data=\"M 0,0 L 4,0 4,4 Z\" Fill=\"{StaticResource v}\"/></Canvas>"
        "</VisualBrush.Visual></VisualBrush>";
    Write(root / "resources", "visual",
          "<FixedPage" + kNs + keys + "><FixedPage.Resources><ResourceDictionary>" + visual +
              "<Canvas x:Key=\"c\"><Glyphs UnicodeString=\"c\"/></Canvas>"
              "</ResourceDictionary></FixedPage.Resources>"
              "<Path Data=\"M 0,0 L 9,0 9,9 Z\" Fill=\"{StaticResource v}\"/>"
              "<Path Data=\"M 0,0 L 9,0 9,9 Z\" Fill=\"{StaticResource v}\" Opacity=\"0.5\"/>"
              "<Path Data=\"M 0,0 L 9,0 9,9 Z\"><Path.Fill><VisualBrush Visual=\"{StaticResource "
              "c}\" Viewbox=\"0,0,9,9\" Viewport=\"0,0,9,9\"/></Path.Fill></Path></FixedPage>");

    // The writers' strings and numbers: quotes, markup, controls, U+FFFF, bytes that are no
    // UTF-8, a script link.
    Write(root / "writers", "markup",
          std::string("\x03\x0a\x05a\"b<c\x02\x0bR&D\xEF\xBF\xBF\x01") + std::string(24, '\x40'));
    Write(root / "writers", "script-link",
          std::string("\x03\x03\x11javascript:alert(1)\x01") + std::string(32, '\x7f'));

    // Media the SVG host decodes: a TIFF, PNG and JPEG headers, a font.
    Write(root / "svg_media", "font", font);
    Write(root / "svg_media", "png",
          std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x02\x08\x06\0\0\0", 29) +
              std::string("\0\0\0\0\0\0\0\x09pHYs\0\0\x0e\xc4\0\0\x0e\xc4\x01", 21));
    Write(root / "svg_media", "jpeg",
          std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x02\x01\0\x48\0\x48\0\0"
                      "\xFF\xC0\0\x11\x08\0\x10\0\x20\x03",
                      30));
    // JPEGs whose colours are converted: through a profile, and Adobe's CMYK without one.
    Write(root / "svg_media", "jpeg-cmyk-profile",
          fixtures::JpegOf({.adobe_marker = false, .profile = fixtures::BlackOnlyCmykProfile()},
                           {255, 0, 0, 0}, {0, 0, 0, 128}));
    Write(root / "svg_media", "jpeg-cmyk-adobe",
          fixtures::JpegOf({}, {0, 255, 255, 255}, {255, 255, 255, 0}));
    Write(root / "svg_media", "jpeg-grey-profile",
          fixtures::JpegOf({.colours = fixtures::JpegColours::kGrey,
                            .adobe_marker = false,
                            .profile = fixtures::LinearGreyProfile()},
                           {128}, {255}));
    Write(root / "svg_media", "jpegxr",
          std::string(reinterpret_cast<const char*>(fixtures::kJpegXrGreenHalfTransparent),
                      sizeof fixtures::kJpegXrGreenHalfTransparent));
    Write(root / "svg_media", "tiff",
          std::string("II*\0\x08\0\0\0\x05\0"
                      "\x00\x01\x03\0\x01\0\0\0\x01\0\0\0"
                      "\x01\x01\x03\0\x01\0\0\0\x01\0\0\0"
                      "\x06\x01\x03\0\x01\0\0\0\x01\0\0\0"
                      "\x11\x01\x04\0\x01\0\0\0\x4a\0\0\0"
                      "\x17\x01\x04\0\x01\0\0\0\x01\0\0\0"
                      "\0\0\0\0\xff",
                      75));

    Write(root / "xml_reader", "page", Page());
    Write(root / "xml_reader", "page-utf16", Bytes(u"\uFEFF" + Units(Page())));
    Write(root / "xml_reader", "truncated", Page().substr(0, 300));

    for (const std::string& data :
         {std::string("M 0,0 L 10,10 20,20 Z"), std::string("F1 m1,2 l3-4 h5 v6 c1,2 3,4 5,6 z"),
          std::string("M0 0 Q1 1 2 2 T 3 3 S 4,4 5,5 A 5,5 30 1 0 10,10 Z M 1e3,-2.5E-1")}) {
        Write(root / "path_walk", "data" + std::to_string(data.size()),
              data.size() % 2 == 1 ? data : data + " ");
    }

    Write(root / "font", "plain", font);
    Write(root / "font", "obfuscated", xpswriter::ObfuscateFont(font, kGuid) + "x");

    for (const std::string& name :
         {std::string("Pages/1.fpage"), std::string("../1/Split.xml"),
          std::string("/Documents/1/Pages/caf%C3%A9.fpage"), std::string("Pages/caf\xE9.fpage")}) {
        Write(root / "part_names", "name" + std::to_string(name.size()), Bytes(Units(name)));
    }

    // The drawn pages read the stream's documents (their first byte sets the resolution).
    fs::create_directories(root / "drawing");
    fs::copy(root / "stream", root / "drawing",
             fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    return 0;
}
