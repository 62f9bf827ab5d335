// Colour texts, brushes, transform property elements and the numbers of the canvas-enter record.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frame/instance.h"
#include "frame/status.h"
#include "frame/tag_stack.h"
#include "markup/markup.h"
#include "model/model.h"
#include "page/canvas_output.h"
#include "test_heap.h"
#include "xpsfilter/graphics.h"
#include "xpsfilter/host.h"

namespace {

TEST(Colors, ReadColourTexts) {
    struct Case {
        std::u16string text;
        std::uint16_t status;
        ColorValue color;
    };
    const Case cases[] = {
        {u"#FF0000", 0, 0x0000FF},
        {u"#00FF00", 0, 0x00FF00},
        {u"#0000FF", 0, 0xFF0000},
        {u"#80FF0000", 0, 0x0000FF},
        {u"#ff8000", 0, 0x0080FF},
        {u"#FFF", 9, 0},
        {u"#12G456", 0, 0x560412},
        {u"Red", 9, 0},
        {u"sc#1,0,0", 0, 0x0000FF},
        {u"sc#0.5,1,0,0", 0, 0x0000FF},  // alpha first
        {u"sc# 0.5, 0.5, 0.5", 0, 0xBCBCBC},
        {u"sc#0.0031308,0,1", 0, 0xFF000A},  // the linear part of the curve: 10
        {u"sc#2,-1,0.2", 0, 0x7C00FF},       // clamped; 0.2 is 124 after the sRGB curve
        {u"sc#1,0", 9, 0},
        {u"sc#1,0,0,0,0", 9, 0},
        {u"sc#1,x,0", 9, 0},
        {u"sc#", 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        ColorValue color = 0xDEAD;
        EXPECT_EQ(xpsfilter::CodeOf(xpsfilter::ParseColor(
                      color, c.text.c_str(), static_cast<std::uint32_t>(c.text.size() + 1))),
                  c.status);
        EXPECT_EQ(color, c.color);
    }
}

// An instance whose reader stands just after the first start tag of `tag_id` in `markup`, that
// tag pushed, as the page parser leaves it for the nested parsers.
class ReaderAtTag {
  public:
    ReaderAtTag(std::string markup, std::uint32_t tag_id) : markup_(std::move(markup)) {
        instance_ = VwAllocProc();
        io_ = UTIOOpenMemory(markup_.data(), markup_.size());
        UTXMLReader* reader = &instance_->stream.reader;
        EXPECT_EQ(UTXMLInit(reader, io_), UT_STATUS_OK);
        for (const xpsfilter::TagMap& map : xpsfilter::PageTagMaps()) {
            UTXMLAddTagMap(reader, map.namespace_name, map.first_id, map.namespace_id,
                           map.entries.data(), static_cast<std::uint16_t>(map.entries.size()));
        }
        TagStack& stack = instance_->stream.tags;
        xpsfilter::ResetTagStack(stack);
        TagRecord tag{};
        while (xpsfilter::DeliversTag(xpsfilter::ReadNextTag(reader, &tag))) {
            if (xpsfilter::IsEndTag(tag)) {
                EXPECT_EQ(xpsfilter::PopTag(stack, tag), xpsfilter::kStatusOk);
            } else {
                EXPECT_TRUE(xpsfilter::PushTag(stack, tag));
                if (tag.tag_id == tag_id) {
                    break;
                }
            }
        }
    }
    ~ReaderAtTag() {
        VwStreamClose(0, instance_);
        VwFreeProc(instance_);
        UTIOClose(io_);
    }
    ReaderAtTag(const ReaderAtTag&) = delete;
    ReaderAtTag& operator=(const ReaderAtTag&) = delete;

    FilterInstance* instance() { return instance_; }
    std::int32_t depth() const { return instance_->stream.tags.depth; }

  private:
    std::string markup_;
    FilterInstance* instance_;
    void* io_;
};

const std::string kNs = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";

TEST(Brushes, ReadTheFirstSolidColorBrush) {
    struct Case {
        const char* name;
        std::string fill;  // the content of a Path.Fill
        std::uint16_t status;
        BrushValue brush;
    };
    const Case cases[] = {
        {"a solid colour", "<SolidColorBrush Color=\"#FF0000\"/>", 0, {1, 0x0000FF, 255}},
        {"a colour's alpha and the brush's opacity",
         "<SolidColorBrush Color=\"#80FF0000\" Opacity=\"0.5\"/>",
         0,
         {1, 0x0000FF, 64}},
        {"a gradient without stops: present, painting nothing",
         "<LinearGradientBrush><SolidColorBrush Color=\"#FF0000\"/>"
         "</LinearGradientBrush>",
         0,
         {1, 0, 0}},
        {"no Color", "<SolidColorBrush Opacity=\"0.5\"/>", 0, {1, 0, 128}},
        {"two brushes: the first",
         "<SolidColorBrush Color=\"#00FF00\"/>"
         "<SolidColorBrush Color=\"#FF0000\"/>",
         0,
         {1, 0x00FF00, 255}},
        {"a fill element inside",
         "<Path.Fill><SolidColorBrush Color=\"#FF0000\"/></Path.Fill>",
         9,
         {0, 0}},
        {"a stroke element inside", "<Path.Stroke/>", 9, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderAtTag at("<Path" + kNs + "><Path.Fill>" + c.fill + "</Path.Fill><Path.Data/></Path>",
                       xpsfilter::kPathFill);
        BrushValue brush{};
        EXPECT_EQ(xpsfilter::CodeOf(xpsfilter::ParseBrush(brush, at.instance())), c.status);
        EXPECT_EQ(brush.present, c.brush.present);
        EXPECT_EQ(brush.color, c.brush.color);
        EXPECT_EQ(brush.alpha, c.brush.alpha);
        if (c.status == 0) {
            EXPECT_EQ(at.depth(), 0);  // the Path.Fill end tag popped
        }
    }
}

// The image of a fill kept for the page-graphics extension, and a visual's content for the text
// geometry extension: an allocation that fails while either is read gives -102, never an image
// that lost its source or content cut short.
TEST(Brushes, ABrushThatCannotBeKeptIsOutOfMemory) {
    const struct {
        const char* name;
        std::string fill;
        std::uint32_t kind;
        std::u16string kept;  // the image's source, or the visual's markup after its mark
    } cases[] = {
        {"its source alone", "<ImageBrush ImageSource=\"/Resources/i%2Epng\"/>", 1,
         u"/Resources/i.png"},
        {"its source among its placement",
         "<ImageBrush Viewbox=\"0,0,8,8\" ImageSource=\"/Resources/i%2Epng\" "
         "Viewport=\"0,0,4,4\"><ImageBrush.Transform><MatrixTransform Matrix=\"2,0,0,2,0,0\"/>"
         "</ImageBrush.Transform></ImageBrush>",
         1, u"/Resources/i.png"},
        {"a visual's content",
         "<VisualBrush Viewbox=\"0,0,8,8\"><VisualBrush.Visual><Glyphs UnicodeString=\"" +
             std::string(300, 'a') + "\"/></VisualBrush.Visual></VisualBrush>",
         3,
         u"<Glyphs xmlns=\"http://schemas.microsoft.com/xps/2005/06\" "
         u"xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\" "
         u"UnicodeString=\"" +
             std::u16string(300, u'a') + u"\"></Glyphs>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int failures = 0;
        for (std::int64_t n = 1;; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n));
            const std::int64_t before = xpsfixtures::LiveBlocks();
            bool failed = false;
            {
                ReaderAtTag at("<Path" + kNs + "><Path.Fill>" + c.fill + "</Path.Fill></Path>",
                               xpsfilter::kPathFill);
                at.instance()->stream.extensions =
                    XPS_EXTENSION_PAGE_GRAPHICS | XPS_EXTENSION_TEXT_GEOMETRY;
                BrushValue brush{};
                FillDetail detail{};
                xpsfixtures::FailAllocation(n);
                const xpsfilter::Status status =
                    xpsfilter::ParseBrush(brush, at.instance(), &detail);
                failed = xpsfixtures::AllocationCount() >= n;
                xpsfixtures::FailAllocation(0);
                const OwnedText& kept = c.kind == 1 ? detail.image.source : detail.visual.markup;
                if (failed) {
                    ++failures;
                    EXPECT_EQ(xpsfilter::CodeOf(status), 0xFF9A);
                    EXPECT_EQ(kept.text, nullptr);
                } else {
                    EXPECT_EQ(xpsfilter::CodeOf(status), 0);
                    EXPECT_EQ(detail.kind, c.kind);
                    ASSERT_NE(kept.text, nullptr);
                    const std::u16string text(kept.text);
                    EXPECT_EQ(text.substr(c.kind == 3 ? 1 : 0), c.kept);
                }
                xpsfilter::ReleaseText(detail.image.source);
                xpsfilter::ReleaseText(detail.visual.markup);
            }
            EXPECT_EQ(xpsfixtures::LiveBlocks(), before);
            if (!failed) {
                break;
            }
        }
        EXPECT_GT(failures, 0);
    }
}

// A visual's content kept as markup that reads as the page parser reads the element: attribute
// values as written, in quotes they may hold; x:Key; what markup compatibility chooses; nothing
// of another name. Content beyond the bound is dropped and the brush still read to its end.
TEST(Brushes, KeepAVisualsContentAsTheParserReadsIt) {
    const std::string ns =
        " xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\""
        " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";
    const std::u16string declared =
        u" xmlns=\"http://schemas.microsoft.com/xps/2005/06\" "
        u"xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\"";
    const struct {
        const char* name;
        std::string visual;  // the content of a VisualBrush.Visual
        std::u16string markup;
    } cases[] = {
        {"references as written", "<Glyphs UnicodeString=\"a&amp;b&#x41;\"/>",
         u"<Glyphs" + declared + u" UnicodeString=\"a&amp;b&#x41;\"></Glyphs>"},
        {"a value that holds a quote", "<Glyphs UnicodeString='say \"hi\"' Name=\"it's\"/>",
         u"<Glyphs" + declared + u" UnicodeString='say \"hi\"' Name=\"it's\"></Glyphs>"},
        {"a dictionary's keys",
         "<Canvas><Canvas.Resources><ResourceDictionary><SolidColorBrush x:Key=\"k\" "
         "Color=\"#FF0000\"/></ResourceDictionary></Canvas.Resources></Canvas>",
         u"<Canvas" + declared +
             u"><Canvas.Resources><ResourceDictionary><SolidColorBrush x:Key=\"k\" "
             u"Color=\"#FF0000\"></SolidColorBrush></ResourceDictionary></Canvas.Resources>"
             u"</Canvas>"},
        {"the fallback of alternate content",
         "<Canvas><mc:AlternateContent><mc:Choice Requires=\"v2\"><Glyphs Name=\"new\"/>"
         "</mc:Choice><mc:Fallback><Glyphs Name=\"old\"/></mc:Fallback></mc:AlternateContent>"
         "</Canvas>",
         u"<Canvas" + declared + u"><Glyphs Name=\"old\"></Glyphs></Canvas>"},
        {"elements of other names left out",
         "<Canvas><Unknown><Glyphs/></Unknown><FixedPage/><Path Data=\"M 0,0\"/></Canvas>",
         u"<Canvas" + declared + u"><Path Data=\"M 0,0\"></Path></Canvas>"},
        {"content beyond the bound",
         "<Glyphs UnicodeString=\"" + std::string(xpsfilter::kMostVisualUnits, 'a') + "\"/>", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderAtTag at("<Path" + kNs + ns + "><Path.Fill><VisualBrush><VisualBrush.Visual>" +
                           c.visual +
                           "</VisualBrush.Visual></VisualBrush></Path.Fill><Path.Data/></Path>",
                       xpsfilter::kPathFill);
        at.instance()->stream.extensions = XPS_EXTENSION_TEXT_GEOMETRY;
        BrushValue brush{};
        FillDetail detail{};
        EXPECT_EQ(xpsfilter::CodeOf(xpsfilter::ParseBrush(brush, at.instance(), &detail)), 0);
        EXPECT_EQ(at.depth(), 0);  // the Path.Fill end tag popped
        EXPECT_EQ(detail.kind, 3u);
        EXPECT_EQ(brush.alpha, 0u);  // nothing the base stream paints
        const std::u16string markup =
            detail.visual.markup.text != nullptr ? detail.visual.markup.text : u"";
        EXPECT_EQ(markup.empty() ? markup : markup.substr(1), c.markup);
        EXPECT_TRUE(markup.empty() || markup[0] == u'\xFEFF');
        xpsfilter::ReleaseText(detail.visual.markup);
    }
}

TEST(Transforms, ReadThePropertyElement) {
    struct Case {
        const char* name;
        std::string content;  // of a Path.RenderTransform
        std::uint16_t status;
        bool present;
        double m11;
    };
    const Case cases[] = {
        {"one MatrixTransform", "<MatrixTransform Matrix=\"2,0,0,2,0,0\"/>", 0, true, 2},
        {"two: the second",
         "<MatrixTransform Matrix=\"2,0,0,2,0,0\"/>"
         "<MatrixTransform Matrix=\"3,0,0,3,0,0\"/>",
         0, true, 3},
        {"another child skipped", "<Canvas><MatrixTransform Matrix=\"2,0,0,2,0,0\"/></Canvas>", 0,
         false, 0},
        {"a nested property element", "<Glyphs.RenderTransform/>", 9, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderAtTag at("<Path" + kNs + "><Path.RenderTransform>" + c.content +
                           "</Path.RenderTransform></Path>",
                       xpsfilter::kPathRenderTransform);
        TransformValue transform{};
        EXPECT_EQ(xpsfilter::CodeOf(xpsfilter::ParseTransformElement(transform, at.instance())),
                  c.status);
        EXPECT_EQ(transform.present == 1, c.present);
        EXPECT_EQ(transform.m11, c.m11);
    }
}

TEST(CanvasRecord, FractionWords) {
    struct Case {
        double value;
        int numerator;
        int denominator;
    };
    const Case cases[] = {
        {2.0, 2, 1},
        {1.0, 1, 1},
        {-1.0, -1, 1},
        {0.5, 16383, 32767},
        {-0.5, -16383, 32767},
        {0.00002, 0, 1},
        {-0.00002, 0, 1},
        {1e5, 32767, 1},
        {-1e5, -32768, 1},
        {-2.5, -32765, 13106},
        {1.333333333, 32767, 24575},
        {1.5, 32766, 21844},
        {32767.0, 32767, 1},
        {32766.5, 32767, 1},  // d = 1: the fraction can't be kept
        {-32767.5, -32768, 1},
        {100.0, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::uint32_t word = xpsfilter::FractionWord(c.value);
        EXPECT_EQ(static_cast<std::int16_t>(word >> 16), c.numerator);
        EXPECT_EQ(static_cast<int>(word & 0xFFFF), c.denominator);
    }
}

TEST(CanvasRecord, OffsetsRoundHalfAwayFromZero) {
    EXPECT_EQ(xpsfilter::RoundOffset(10.5), 11);
    EXPECT_EQ(xpsfilter::RoundOffset(-10.5), -11);
    EXPECT_EQ(xpsfilter::RoundOffset(-3.6), -4);
    EXPECT_EQ(xpsfilter::RoundOffset(1e12), INT32_MAX);
    EXPECT_EQ(xpsfilter::RoundOffset(-1e12), INT32_MIN);
}

}  // namespace
