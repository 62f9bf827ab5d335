/* Graphics records: the codes that OutGraphic (38) and OutGraphicAttr (39) carry and the layout
 * of their data blocks, the character attributes of OutCharAttr (141) and the special character
 * of OutSpecialChar (2) that the filter sends. All words are 32-bit little-endian.
 *
 * In graphics mode each page element is sent as:
 *   canvases: XPS_GRAPHIC_CANVAS_ENTER (XpsCanvasEnterRecord) for each transformed canvas the
 *     element stands in and XPS_GRAPHIC_CANVAS_LEAVE (no data) for each it leaves;
 *   a glyph run: XPS_GRAPHIC_GLYPH_RUN (XpsGlyphRunRecord), the attribute XPS_GRAPHIC_RUN_BEGIN,
 *     [XPS_GRAPHIC_RUN_EXTENT], colour, font, size and style, [XPS_CHAR_ATTR_PLACEMENT], the
 *     characters, XPS_GRAPHIC_RUN_END and the special character XPS_SPECIAL_CHAR_RUN_END;
 *   a path: the attribute XPS_GRAPHIC_FILL_COLOR (XpsFillColorRecord) when it has a fill,
 *     XPS_GRAPHIC_PATH_BEGIN (XpsPathBeginRecord), then per figure XPS_GRAPHIC_MOVE_TO and
 *     XPS_GRAPHIC_LINE_TO (an XpsPoint each), curves as XPS_GRAPHIC_CURVE_BEGIN
 *     (XpsCurveBeginRecord), XPS_GRAPHIC_CURVE_POINTS (XpsCurvePointsRecord) and
 *     XPS_GRAPHIC_CURVE_END, and XPS_GRAPHIC_FIGURE_CLOSE (with the page-graphics extension
 *     all of these are XPS_GRAPHIC_OUTLINE records instead); then XPS_GRAPHIC_PATH_END and, for
 *     a filled path, XPS_GRAPHIC_FILL (XpsFillRecord).
 *
 * In text-only mode only the glyph runs are elements, each sent as its characters and the
 * special character XPS_SPECIAL_CHAR_RUN_END; no Path is read. With XPS_EXTENSION_TEXT_GEOMETRY
 * each run is sent as graphics mode sends it, with the same canvas records around it: what
 * reading order needs (origin, extent, size, placement, the canvases' matrices), and colour, font
 * and style. The canvases are entered and left around the runs only, as graphics mode does around
 * all elements; the page-graphics records (clips, glyph detail, fill opacity) are not sent in
 * this mode, whatever the mask says. With XPS_EXTENSION_DOCUMENT_STRUCTURE as well, the links are
 * sent as in graphics mode (XPS_GRAPHIC_LINK below): a Path that carries a link, or stands in a
 * Canvas that does, is then read for its link's area and is an element of its own, sending
 * nothing but its link; a Path of this kind that can't be read is passed over.
 *
 * A record of an extension that can't be made for lack of memory while an element or the
 * outline is sent is left out, never sent with values made up, and OutSignal(XPS_SIGNAL_FAILED)
 * says so: a run whose layout can't be held goes out with its characters alone (no word spaces,
 * extent, placement or glyph detail), and the run after it without a placement; a link or an
 * outline entry whose area or target can't be found is not sent. */
#ifndef XPSFILTER_GRAPHICS_H_
#define XPSFILTER_GRAPHICS_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define XPS_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define XPS_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

/* Bits of the extension mask (host option UT_OPTION_EXTENSIONS, host.h). With the mask at 0 the
 * stream holds none of the records and attributes marked "extension" below. */
#define XPS_EXTENSION_TEXT_GEOMETRY 0x1u      /* word spaces, run placement, run extents */
#define XPS_EXTENSION_PAGE_GRAPHICS 0x2u      /* strokes, path clips, fine coordinates */
#define XPS_EXTENSION_DOCUMENT_STRUCTURE 0x4u /* page reports, links, outline */

/* OutGraphic codes. */
#define XPS_GRAPHIC_CURVE_BEGIN 775u
#define XPS_GRAPHIC_CURVE_END 776u
#define XPS_GRAPHIC_PATH_BEGIN 778u
#define XPS_GRAPHIC_PATH_END 779u
#define XPS_GRAPHIC_FIGURE_CLOSE 780u
#define XPS_GRAPHIC_FILL 781u
#define XPS_GRAPHIC_CANVAS_ENTER 782u
#define XPS_GRAPHIC_CANVAS_LEAVE 783u
#define XPS_GRAPHIC_GLYPH_RUN 786u
#define XPS_GRAPHIC_CURVE_POINTS 787u
#define XPS_GRAPHIC_MOVE_TO 791u
#define XPS_GRAPHIC_LINE_TO 792u

/* OutGraphicAttr codes. */
#define XPS_GRAPHIC_FILL_COLOR 275u
#define XPS_GRAPHIC_RUN_BEGIN 1024u /* no data */
#define XPS_GRAPHIC_RUN_END 1025u   /* no data */
/* Extension (XPS_EXTENSION_TEXT_GEOMETRY), right after XPS_GRAPHIC_RUN_BEGIN: an XpsPoint, the
 * pen position after the run's last glyph, in the units and space of the run's
 * XpsGlyphRunRecord (the run's own transform applied, not its canvases'). */
#define XPS_GRAPHIC_RUN_EXTENT 1026u

/* OutCharAttr attributes: the style (value XPS_STYLE_BOLD or XPS_STYLE_ITALIC, second value 1
 * when set, 0 when not) and the size (value: the em size in page units). */
#define XPS_CHAR_ATTR_STYLE 8u
#define XPS_CHAR_ATTR_SIZE 9u
#define XPS_STYLE_BOLD 2u
#define XPS_STYLE_ITALIC 3u
/* Extension (XPS_EXTENSION_TEXT_GEOMETRY), in both modes just before each run's characters,
 * after its other attributes: how the run stands to the page's previous run (value
 * XPS_PLACEMENT_*, second value 0), compared in page space along the previous run's baseline,
 * with tolerances relative to the larger em size: */
#define XPS_CHAR_ATTR_PLACEMENT 10u
#define XPS_PLACEMENT_NEW_LINE                                                                  \
    1u                             /* the page's first run, another baseline or direction, or a \
                                      run that starts well before the previous one ended */
#define XPS_PLACEMENT_SAME_WORD 2u /* starts where the previous run ended: no gap */
#define XPS_PLACEMENT_WORD_GAP 3u  /* on the same baseline after a gap of a word space */
#define XPS_PLACEMENT_WIDE_GAP                                     \
    4u /* on the same baseline after a wide gap: a table cell or a \
          column */
#define XPS_PLACEMENT_OVER_PREVIOUS                                                 \
    5u /* the previous run drawn again over itself: the same characters at the same \
          size, starting within a tenth of an em of it both ways (a shadow, an      \
          outline, bold by overprinting); text is read once, so hosts skip it */

/* Extension (XPS_EXTENSION_TEXT_GEOMETRY), in both modes just before a run's characters, after
 * its placement, for a run whose characters can't be read as text: its font has no Unicode
 * character map and no glyph names, and most of its characters are codes of the font's own
 * (a symbol font's private codes beyond ASCII), not letters. Value 1, second value 0. Hosts
 * that read text leave such runs out. */
#define XPS_CHAR_ATTR_TEXT_UNREADABLE 11u

/* OutSpecialChar after the characters of each glyph run, in both modes. */
#define XPS_SPECIAL_CHAR_RUN_END 14u

/* A point of a path, in page units, truncated toward zero. */
typedef struct XpsPoint {
    int32_t x;
    int32_t y;
} XpsPoint;

/* Bits of XpsCanvasEnterRecord.mask. */
#define XPS_CANVAS_MASK_OFFSET_X 0x04u /* offset_x is not 0 */
#define XPS_CANVAS_MASK_OFFSET_Y 0x08u /* offset_y is not 0 */
#define XPS_CANVAS_MASK_ALWAYS 0x30u   /* set on every record */
#define XPS_CANVAS_MASK_M21 0x40u      /* m21 is given */
#define XPS_CANVAS_MASK_M12 0x80u      /* m12 is given */

/* XPS_GRAPHIC_CANVAS_ENTER, 68 bytes: the canvas's matrix. x' = m11·x + m21·y + offset_x,
 * y' = m12·x + m22·y + offset_y. */
typedef struct XpsCanvasEnterRecord {
    uint32_t header_size; /* 28 */
    int32_t bounds[4];    /* 0, 0, page width, page height */
    uint32_t one;         /* 1 */
    uint32_t zero6;
    uint32_t mask; /* XPS_CANVAS_MASK_* */
    uint32_t zero8;
    uint32_t zero9;
    int32_t offset_x; /* rounded to whole page units */
    int32_t offset_y;
    uint32_t m11; /* fraction words: the numerator (signed) in bits 16 to 31 over the
                   * denominator in bits 0 to 15 */
    uint32_t m22;
    uint32_t m21; /* 0 unless the mask has XPS_CANVAS_MASK_M21 */
    uint32_t m12; /* 0 unless the mask has XPS_CANVAS_MASK_M12 */
    uint32_t zero16;
} XpsCanvasEnterRecord;

#define XPS_CANVAS_ENTER_HEADER_SIZE 28u

/* XPS_GRAPHIC_GLYPH_RUN, 16 bytes: the run's origin in page units, its own render transform
 * applied. */
typedef struct XpsGlyphRunRecord {
    int32_t x;
    int32_t y;
    uint32_t twenty_four; /* 24 */
    uint32_t zero;
} XpsGlyphRunRecord;

/* XPS_GRAPHIC_PATH_BEGIN, 24 bytes. */
typedef struct XpsPathBeginRecord {
    uint32_t header_size; /* 24 */
    int32_t bounds[4];    /* 0, 0, page width, page height */
    uint32_t zero;
} XpsPathBeginRecord;

/* XPS_GRAPHIC_CURVE_BEGIN, 8 bytes: one cubic follows. */
typedef struct XpsCurveBeginRecord {
    uint32_t kind;        /* 3 */
    uint32_t point_count; /* 4 */
} XpsCurveBeginRecord;

/* XPS_GRAPHIC_CURVE_POINTS, 32 bytes: start, first control point, second control point, end. */
typedef struct XpsCurvePointsRecord {
    XpsPoint points[4];
} XpsCurvePointsRecord;

/* XPS_GRAPHIC_FILL, 4 bytes. */
typedef struct XpsFillRecord {
    uint32_t fill_rule; /* 2 */
} XpsFillRecord;

/* XPS_GRAPHIC_FILL_COLOR, 16 bytes: the colour of the next path's fill, red in bits 0 to 7,
 * green 8 to 15, blue 16 to 23. */
typedef struct XpsFillColorRecord {
    uint32_t zero1;
    uint32_t color;
    uint32_t zero2;
    uint32_t zero3;
} XpsFillColorRecord;

/* The page-graphics extension (XPS_EXTENSION_PAGE_GRAPHICS), OutGraphic codes:
 *   XPS_GRAPHIC_OUTLINE (below) in place of a path's move, line, curve and close records: its
 *     points in 1/256 of a page unit, so that small shapes keep their form. A figure is closed
 *     only where its geometry closes it: the base stream's close of a path's last open figure
 *     is not sent, so that strokes draw no segment the markup has not (fills close their
 *     figures anyway).
 *   XPS_GRAPHIC_STROKE after a stroked path's XPS_GRAPHIC_PATH_END (and its fill): how to
 *     stroke the outline just sent, an XpsStrokeRecord and `dash_count` int32 dash lengths.
 *   XPS_GRAPHIC_CLIP_BEGIN, no data: an outline follows as a path's does (XPS_GRAPHIC_OUTLINE
 *     records) up to XPS_GRAPHIC_CLIP_END, no data; the area it encloses (non-zero rule)
 *     clips what follows until XPS_GRAPHIC_CLIP_LEAVE, no data. Clips nest. A Path or a Glyphs
 *     run with a Clip is sent inside its clip (a Path is then filled, which it is not without
 *     the extension); a Canvas's clip is entered after its transform, in its coordinates, and
 *     left before it (as canvases, none at the page's end). */
#define XPS_GRAPHIC_STROKE 1027u
#define XPS_GRAPHIC_CLIP_BEGIN 1028u
#define XPS_GRAPHIC_CLIP_END 1029u
#define XPS_GRAPHIC_CLIP_LEAVE 1030u
#define XPS_GRAPHIC_FINE_POINTS 1031u /* not sent: XPS_GRAPHIC_OUTLINE holds fine points */
/* OutGraphicAttr with one uint32_t, 0 to 255: the opacity of the fill colour just sent (after
 * XPS_GRAPHIC_FILL_COLOR) or of the run's colour (after OutCharColor): the colour's alpha, the
 * brush's Opacity, the element's and its canvases' Opacity multiplied; sent when below 255. */
#define XPS_GRAPHIC_FILL_OPACITY 1032u
/* OutGraphic, after the outline of a Path whose fill is an ImageBrush (in place of
 * XPS_GRAPHIC_FILL): an XpsImageFillRecord and the UTF-8 name of the image part; the image is
 * painted inside the outline. */
#define XPS_GRAPHIC_IMAGE_FILL 1033u
/* OutGraphic, after the XPS_GRAPHIC_FILL of a Path whose fill is a gradient (which the base
 * stream fills with the average of its stops): an XpsGradientFillRecord and `stop_count`
 * XpsGradientStop. */
#define XPS_GRAPHIC_GRADIENT_FILL 1034u
/* OutGraphic, after the XPS_GRAPHIC_STROKE of a Path whose stroke is a gradient or an
 * ImageBrush: an XpsGradientFillRecord and its stops, or an XpsImageFillRecord and the part's
 * name, as for fills. The stroke is painted with it in place of the colour XpsStrokeRecord has
 * (a gradient's average stop, or for an image, transparent black); relative coordinates are
 * fractions of the outline's bounds, the stroke's width left out. */
#define XPS_GRAPHIC_GRADIENT_STROKE 1046u
#define XPS_GRAPHIC_IMAGE_STROKE 1047u
/* OutGraphic, around a Path or a Glyphs run (outside its clip), and after a canvas's enter and
 * clip (in its coordinates) up to its leave, when its OpacityMask is a gradient or an
 * ImageBrush, whose alpha varies over what it masks: XPS_GRAPHIC_MASK_BEGIN, an XpsMaskRecord,
 * then the brush as XPS_GRAPHIC_GRADIENT_FILL or XPS_GRAPHIC_IMAGE_FILL send it (the brush's
 * transform and the element's render transform composed; relative coordinates are fractions of
 * the element's bounds, or of the bounds of a canvas's content). What is sent up to
 * XPS_GRAPHIC_MASK_LEAVE (no data) is painted with its opacity multiplied by the brush's alpha
 * at each point; outside an image's viewport the alpha is 0. A begin that no brush record
 * follows (an image that names no part) masks nothing. The opacities sent do not hold the
 * mask's average alpha then, as they do without the extension. */
#define XPS_GRAPHIC_MASK_BEGIN 1048u
#define XPS_GRAPHIC_MASK_LEAVE 1049u
#define XPS_MASK_IMAGE 1u
#define XPS_MASK_GRADIENT 2u
typedef struct XpsMaskRecord {
    uint32_t kind; /* XPS_MASK_IMAGE or XPS_MASK_GRADIENT: the record that follows */
    uint32_t zero;
} XpsMaskRecord; /* 8 bytes */
/* OutGraphicAttr, after a run's XPS_GRAPHIC_RUN_EXTENT when its font could be read: an
 * XpsGlyphDetailRecord, `glyph_count` XpsGlyphPlacement and the UTF-8 name of the font part, so
 * that a host can draw the glyphs' outlines from the embedded font. */
#define XPS_GRAPHIC_GLYPH_DETAIL 1035u
#define XPS_FINE_UNITS 256 /* fine coordinates and stroke lengths: 1/256 of a page unit */

/* OutGraphic, right after the XPS_GRAPHIC_CANVAS_ENTER of a canvas that places a VisualBrush's
 * content: an XpsVisualTileRecord. The filter reads the content where a Path is filled with the
 * brush, inside a canvas of the Path's render transform and opacity whose clip is the Path's
 * geometry, and inside this one, which stretches the brush's viewbox onto its viewport and then
 * applies the brush's transform and opacity. What is sent up to this canvas's leave (or the
 * page's end) is the content once, in this canvas's coordinates; the brush paints it as tiles of
 * the viewbox, clipped to the Path. */
#define XPS_GRAPHIC_VISUAL_TILE 1045u

/* Line caps and joins of XpsStrokeRecord. */
#define XPS_LINE_CAP_FLAT 1u
#define XPS_LINE_CAP_ROUND 2u
#define XPS_LINE_CAP_SQUARE 3u
#define XPS_LINE_CAP_TRIANGLE 4u
#define XPS_LINE_JOIN_BEVEL 1u
#define XPS_LINE_JOIN_MITER 2u
#define XPS_LINE_JOIN_ROUND 3u

/* XPS_GRAPHIC_STROKE, 40 bytes and 4 for each dash length. */
typedef struct XpsStrokeRecord {
    uint32_t color;     /* red in bits 0 to 7, green 8 to 15, blue 16 to 23 */
    uint32_t alpha;     /* 0 to 255, the brush's opacity applied */
    int32_t thickness;  /* in 1/256 page unit, the path's own transforms applied (the
                         * canvases' are the host's, as for the points) */
    uint32_t start_cap; /* XPS_LINE_CAP_* */
    uint32_t end_cap;
    uint32_t dash_cap;
    uint32_t line_join;  /* XPS_LINE_JOIN_* */
    int32_t miter_limit; /* in 1/256, a multiple of half the thickness; 10 when not given */
    int32_t dash_offset; /* in 1/256 of the thickness */
    uint32_t dash_count; /* the dash and gap lengths that follow, in 1/256 of the thickness */
} XpsStrokeRecord;

/* Bits of XpsImageFillRecord.flags. */
#define XPS_IMAGE_VIEWBOX_ABSOLUTE 0x1u  /* else fractions of the image */
#define XPS_IMAGE_VIEWPORT_ABSOLUTE 0x2u /* else fractions of the outline's bounds */

/* XPS_GRAPHIC_IMAGE_FILL, 128 bytes and the name. Rectangles are x, y, width, height. */
typedef struct XpsImageFillRecord {
    double viewbox[4];   /* the part of the image shown, in 1/96 inch of the image */
    double viewport[4];  /* where it is shown, in the coordinates `transform` maps */
    double transform[6]; /* m11 m12 m21 m22 dx dy: the brush's Transform, then the path's own
                          * transforms, to the coordinates of the points (under the canvases) */
    uint32_t flags;      /* XPS_IMAGE_* */
    uint32_t tile_mode;  /* 0 none, 1 tile, 2 flip x, 3 flip y, 4 flip both */
    uint32_t alpha;      /* 0 to 255: the brush's and the element's opacity */
    uint32_t name_bytes; /* the part's name that follows, resolved from the package root, e.g.
                          * "/Documents/1/Resources/Images/1.png"; no zero */
} XpsImageFillRecord;

/* XPS_GRAPHIC_GRADIENT_FILL, 112 bytes and 16 a stop. */
typedef struct XpsGradientFillRecord {
    uint32_t radial;     /* 0 linear, 1 radial */
    uint32_t absolute;   /* 1: the points are in the coordinates `transform` maps; 0: fractions
                          * of the outline's bounds */
    uint32_t spread;     /* 0 pad, 1 reflect, 2 repeat */
    uint32_t stop_count; /* at most 64 */
    double points[6];    /* linear: start x, y, end x, y; radial: center x, y, origin x, y,
                          * radius x, y */
    double transform[6]; /* m11 m12 m21 m22 dx dy: the brush's Transform, then the path's own */
} XpsGradientFillRecord;

typedef struct XpsGradientStop {
    double offset;
    uint32_t color; /* red in bits 0 to 7 */
    uint32_t alpha; /* 0 to 255: the stop's alpha times the brush's and the element's opacity */
} XpsGradientStop;

/* Bits of XpsVisualTileRecord.flags. */
#define XPS_VISUAL_TILE_STROKE                                                               \
    0x1u /* the brush strokes the Path, whose records (and its XPS_GRAPHIC_STROKE) came just \
          * before: its tiles paint that stroke, and the canvas around has no clip; else the \
          * brush fills the Path */

/* XPS_GRAPHIC_VISUAL_TILE, 40 bytes. */
typedef struct XpsVisualTileRecord {
    double viewbox[4];  /* the tile in the content's coordinates: x, y, width, height */
    uint32_t tile_mode; /* 0 none: the content once, clipped to the viewbox; 1 tile, 2 flip x,
                         * 3 flip y, 4 flip both (every other tile mirrored across) */
    uint32_t flags;     /* XPS_VISUAL_TILE_* */
} XpsVisualTileRecord;

/* Bits of XpsGlyphDetailRecord.flags. */
#define XPS_GLYPHS_BOLD_SIMULATION 0x1u
#define XPS_GLYPHS_ITALIC_SIMULATION 0x2u
#define XPS_GLYPHS_SIDEWAYS 0x4u
#define XPS_GLYPHS_RIGHT_TO_LEFT 0x8u

/* XPS_GRAPHIC_GLYPH_DETAIL, 72 bytes, 24 a glyph, and the name. */
typedef struct XpsGlyphDetailRecord {
    double em_size;      /* FontRenderingEmSize, in the run's coordinates */
    double transform[6]; /* the run's RenderTransform, m11 m12 m21 m22 dx dy: from the run's
                          * coordinates to those of its canvas (the canvases' are the host's) */
    uint32_t flags;      /* XPS_GLYPHS_* */
    uint32_t glyph_count;
    uint32_t face_index; /* the face in the font part: 0 */
    uint32_t name_bytes; /* the font part's name after the glyphs, from the package root */
} XpsGlyphDetailRecord;

typedef struct XpsGlyphPlacement {
    uint32_t glyph; /* the glyph's index in the font */
    uint32_t zero;
    double x; /* the glyph's origin in the run's coordinates: advances and offsets applied */
    double y;
} XpsGlyphPlacement;

/* The document-structure extension (XPS_EXTENSION_DOCUMENT_STRUCTURE), OutGraphic codes:
 *   XPS_GRAPHIC_PAGE_REPORT, in both modes, at the end of every page just before its break: an
 *     XpsPageReportRecord, what the page's reading met and what it dropped.
 *   XPS_GRAPHIC_LINK, in graphics mode and, with XPS_EXTENSION_TEXT_GEOMETRY too, in text-only
 *     mode, after the records of a Path or Glyphs element that has a FixedPage.NavigateUri, and
 *     after those of the last element inside such a Canvas (inner canvases first): an
 *     XpsLinkRecord and the URI in UTF-8.
 *   XPS_GRAPHIC_PAGE_COUNT, in both modes, once per stream after the document properties:
 *     an XpsPageCountRecord, the documents and their pages (a document whose page list can't be
 *     read counts none), so that a host knows how many pages will come.
 *   XPS_GRAPHIC_OUTLINE_ENTRY, in both modes, once per stream after the page count:
 *     each OutlineEntry of each document's DocumentStructure part (its FixedDocument's
 *     documentstructure relationship, either dialect), in document order, an
 *     XpsOutlineEntryRecord, the title and the target in UTF-8. The entries of a structure part
 *     that can't be read to its end are not sent; the report of its document's first page then
 *     has XPS_PAGE_OUTLINE_DAMAGED. */
#define XPS_GRAPHIC_PAGE_REPORT 1036u
#define XPS_GRAPHIC_LINK 1037u
#define XPS_GRAPHIC_OUTLINE_ENTRY 1038u
#define XPS_GRAPHIC_PAGE_COUNT 1039u
/* With XPS_EXTENSION_TEXT_GEOMETRY too, just before the page report of a page some of whose runs
 * came with XPS_CHAR_ATTR_TEXT_UNREADABLE: an XpsPageTextReportRecord. */
#define XPS_GRAPHIC_PAGE_TEXT_REPORT 1041u
typedef struct XpsPageTextReportRecord {
    uint32_t unreadable_runs; /* runs whose text can't be read */
} XpsPageTextReportRecord;    /* 4 bytes */

/* Context colours ("ContextColor", a colour profile part of the package and its channels) are
 * sent, in every mode, as sRGB through their profile. One whose profile part is missing, can't be
 * read or has other channels than the colour gives is sent from its channels alone: one a grey,
 * three RGB, four (or the first four of more) CMYK, as (1 - C)(1 - K) and so on. With
 * XPS_EXTENSION_DOCUMENT_STRUCTURE, just before the page's text report and report of a page that
 * read such colours: an XpsPageColorReportRecord. */
#define XPS_GRAPHIC_PAGE_COLOR_REPORT 1044u
typedef struct XpsPageColorReportRecord {
    uint32_t colors_without_profile; /* context colours read from their channels alone */
} XpsPageColorReportRecord;          /* 4 bytes */

/* With XPS_EXTENSION_DOCUMENT_STRUCTURE, just before the page's text report and report: the
 * producer's structure of the page's content, from the page's StoryFragments part (its
 * FixedPage's storyfragments relationship, either dialect), one XpsStoryNodeRecord a node in
 * markup order, then the node's name in UTF-8 (a story's StoryName; none for other nodes).
 * Nodes that hold others come as a begin and an end (XPS_STORY_NODE_END), so that the records
 * nest as the markup does; XPS_STORY_ELEMENT and XPS_STORY_BREAK stand alone. A story part that
 * can't be read to its end sends no node, and the page report has XPS_PAGE_STORY_DAMAGED. Nodes
 * nested deeper than XPS_STORY_MOST_DEPTH are not sent, their elements going to the deepest
 * node sent; a page sends at most XPS_STORY_MOST_NODES records. */
#define XPS_GRAPHIC_STORY_NODE 1042u
/* OutGraphicAttr, with XPS_EXTENSION_DOCUMENT_STRUCTURE: the Name of the Glyphs or Path whose
 * records these are, in UTF-8 (as kept: references resolved, percent escapes decoded), when it
 * has one: a run's after its run-begin marker, extent and glyph detail; a path's just before
 * its XPS_GRAPHIC_PATH_BEGIN. Story nodes name elements by their index; this gives the names. */
#define XPS_GRAPHIC_ELEMENT_NAME 1043u
#define XPS_STORY_MOST_DEPTH 64u
#define XPS_STORY_MOST_NODES 262144u
/* XpsStoryNodeRecord.kind. */
#define XPS_STORY_FRAGMENT 1u  /* StoryFragment: `value` XPS_STORY_FRAGMENT_*, the name follows */
#define XPS_STORY_BREAK 2u     /* StoryBreak: the story goes on on another page */
#define XPS_STORY_SECTION 3u   /* SectionStructure */
#define XPS_STORY_PARAGRAPH 4u /* ParagraphStructure */
#define XPS_STORY_LIST 5u      /* ListStructure: `value` its StartIndex (1 when not given) */
#define XPS_STORY_LIST_ITEM 6u /* ListItemStructure */
#define XPS_STORY_TABLE 7u     /* TableStructure */
#define XPS_STORY_ROW_GROUP 8u /* TableRowGroupStructure */
#define XPS_STORY_ROW 9u       /* TableRowStructure */
#define XPS_STORY_CELL 10u     /* TableCellStructure: `row_span`, `column_span` */
#define XPS_STORY_FIGURE 11u   /* FigureStructure */
#define XPS_STORY_ELEMENT 12u  /* NamedElement: `element` */
/* XpsStoryNodeRecord.value of XPS_STORY_FRAGMENT: its FragmentType. */
#define XPS_STORY_FRAGMENT_CONTENT 0u
#define XPS_STORY_FRAGMENT_HEADER 1u
#define XPS_STORY_FRAGMENT_FOOTER 2u
/* XpsStoryNodeRecord.flags. */
#define XPS_STORY_NODE_END 0x1u

/* XPS_GRAPHIC_STORY_NODE, 24 bytes and the name. */
typedef struct XpsStoryNodeRecord {
    uint32_t kind;        /* XPS_STORY_* */
    uint32_t flags;       /* XPS_STORY_NODE_END on the end of a node that holds others */
    int32_t element;      /* XPS_STORY_ELEMENT: the index, from 0, among the page's elements
                           * (each followed by its element break) of the Glyphs or Path whose
                           * Name its NameReference gives; -1 when no element read has it */
    uint32_t value;       /* XPS_STORY_FRAGMENT's type, XPS_STORY_LIST's start; else 0 */
    uint16_t row_span;    /* XPS_STORY_CELL: RowSpan and ColumnSpan, 1 when not given */
    uint16_t column_span; /*   (and for other kinds) */
    uint32_t name_bytes;  /* the UTF-8 name that follows */
} XpsStoryNodeRecord;

/* Extension (XPS_EXTENSION_PAGE_GRAPHICS), OutGraphic: a path's or a clip's outline packed, in
 * place of the XPS_GRAPHIC_MOVE_TO, XPS_GRAPHIC_LINE_TO, XPS_GRAPHIC_CURVE_BEGIN,
 * XPS_GRAPHIC_CURVE_POINTS, XPS_GRAPHIC_CURVE_END, XPS_GRAPHIC_FIGURE_CLOSE and
 * XPS_GRAPHIC_FINE_POINTS records: an XpsOutlineRecord, `command_count` command bytes
 * (XPS_OUTLINE_*) padded with zero bytes to a multiple of 4, then `point_count` XpsPoint in 1/256
 * of a page unit: one for a move or a line, three for a cubic (the two control points, then the
 * end; it starts at the current point), none for a close. A long outline comes as several such
 * records in a row, each going on where the one before ended. */
#define XPS_GRAPHIC_OUTLINE 1040u
#define XPS_OUTLINE_MOVE 1u
#define XPS_OUTLINE_LINE 2u
#define XPS_OUTLINE_CUBIC 3u
#define XPS_OUTLINE_CLOSE 4u
/* The filter sends at most 4096 commands a record, and no record of 0 commands: an outline that
 * draws nothing sends no XPS_GRAPHIC_OUTLINE at all. */
typedef struct XpsOutlineRecord {
    uint32_t command_count;
    uint32_t point_count;
} XpsOutlineRecord; /* 8 bytes */

/* XPS_GRAPHIC_PAGE_COUNT, 8 bytes. */
typedef struct XpsPageCountRecord {
    uint32_t documents;
    uint32_t pages; /* across the sequence */
} XpsPageCountRecord;

/* XPS_GRAPHIC_OUTLINE_ENTRY, 32 bytes, the title and the target. */
typedef struct XpsOutlineEntryRecord {
    uint32_t document;       /* the document whose structure holds the entry, from 0 */
    uint32_t level;          /* OutlineLevel, from 1 (1 when not given); nesting follows it */
    int32_t target_document; /* where OutlineTarget leads, as in XpsLinkRecord; -1 */
    int32_t target_page;
    int32_t target_index;
    uint32_t title_bytes;  /* Description, its character and entity references resolved */
    uint32_t target_bytes; /* OutlineTarget as kept (as a link's URI) */
    uint32_t zero;
} XpsOutlineEntryRecord;

/* XpsLinkRecord.element. */
#define XPS_LINK_GLYPHS 1u
#define XPS_LINK_PATH 2u
#define XPS_LINK_CANVAS 3u

/* XPS_GRAPHIC_LINK, 56 bytes and the URI. */
typedef struct XpsLinkRecord {
    double area[4];          /* x, y, width, height in page units, every transform applied (the
                              * canvases' too): the element's bounding box, a run's from its
                              * baseline, 0.8 em up and 0.2 em down; a canvas's: its elements' */
    int32_t target_document; /* an internal link's target, from 0; -1 when the link is
                              * external (a URI with a scheme) or names nothing found */
    int32_t target_page;     /* the page within that document, from 0; -1 */
    int32_t target_index;    /* the page across the sequence, from 0; -1 */
    uint32_t element;        /* XPS_LINK_* */
    uint32_t uri_bytes;      /* the URI that follows, as kept (its character and entity
                              * references resolved, then its percent escapes decoded) */
    uint32_t zero;
} XpsLinkRecord;

/* Bits of XpsPageReportRecord.flags:
 *   XPS_PAGE_MARKUP_ENDED_EARLY: the markup ended before the FixedPage's end tag (cut off or
 *     malformed); what was read before is kept.
 *   XPS_PAGE_MARKUP_MISSING: the page part could not be opened or read at all.
 *   XPS_PAGE_TEXT_AS_SHAPES: no Glyphs, and shapes that look like text: at least 100 filled
 *     Paths in at most 8 distinct fills, or (graphics mode) at least 50 dictionary geometries
 *     placed by translations alone.
 *   XPS_PAGE_OUTLINE_DAMAGED: the first page of a document whose DocumentStructure part could
 *     not be read to its end; no outline was sent for it.
 *   XPS_PAGE_OUT_OF_MEMORY: the page's reading ended, or its part could not be had, because
 *     memory ran out, not because of its markup (XPS_PAGE_MARKUP_ENDED_EARLY or
 *     XPS_PAGE_MARKUP_MISSING is set too); what was read before is kept.
 *   XPS_PAGE_STORY_DAMAGED: the page's StoryFragments part could not be read to its end (or
 *     held): no story node was sent for the page; its content is not affected. */
#define XPS_PAGE_MARKUP_ENDED_EARLY 0x1u
#define XPS_PAGE_MARKUP_MISSING 0x2u
#define XPS_PAGE_TEXT_AS_SHAPES 0x4u
#define XPS_PAGE_OUTLINE_DAMAGED 0x8u
#define XPS_PAGE_OUT_OF_MEMORY 0x10u
#define XPS_PAGE_STORY_DAMAGED 0x20u

/* XPS_GRAPHIC_PAGE_REPORT, 52 bytes. The counts are of the page's markup, in both modes. */
typedef struct XpsPageReportRecord {
    uint32_t document_index;    /* the page's document in the sequence, from 0 */
    uint32_t page_index;        /* the page in its document, from 0 */
    uint32_t flags;             /* XPS_PAGE_* */
    uint32_t elements_read;     /* Glyphs and Path elements met; when the markup ended early,
                                 * the index of the first element lost */
    uint32_t unknown_elements;  /* elements of no known name or namespace, passed over */
    uint32_t missing_keys;      /* {StaticResource} references no dictionary in scope holds */
    uint32_t unusable_brushes;  /* colours that can't be read, and visual brushes whose content
                                 * is not read */
    uint32_t unreadable_fonts;  /* runs whose font part is missing or no font that can be read */
    uint32_t unnamed_images;    /* image brushes whose ImageSource names no part */
    uint32_t glyph_runs;        /* Glyphs elements */
    uint32_t filled_paths;      /* Path elements with a Fill */
    uint32_t distinct_fills;    /* distinct Fill values among them, up to 9 (9: more than 8) */
    uint32_t placed_geometries; /* Paths whose Data is a dictionary geometry, placed by no
                                 * transform or a translation (graphics mode, and in text-only
                                 * mode the Paths read for their links) */
} XpsPageReportRecord;

/* Hosts read these records by their layout: it is fixed. */
XPS_STATIC_ASSERT(sizeof(XpsPoint) == 8, "point layout");
XPS_STATIC_ASSERT(sizeof(XpsCanvasEnterRecord) == 68, "canvas-enter layout");
XPS_STATIC_ASSERT(offsetof(XpsCanvasEnterRecord, bounds) == 4, "canvas-enter layout");
XPS_STATIC_ASSERT(offsetof(XpsCanvasEnterRecord, one) == 20, "canvas-enter layout");
XPS_STATIC_ASSERT(offsetof(XpsCanvasEnterRecord, mask) == 28, "canvas-enter layout");
XPS_STATIC_ASSERT(offsetof(XpsCanvasEnterRecord, offset_x) == 40, "canvas-enter layout");
XPS_STATIC_ASSERT(offsetof(XpsCanvasEnterRecord, m11) == 48, "canvas-enter layout");
XPS_STATIC_ASSERT(offsetof(XpsCanvasEnterRecord, m12) == 60, "canvas-enter layout");
XPS_STATIC_ASSERT(sizeof(XpsGlyphRunRecord) == 16, "glyph-run layout");
XPS_STATIC_ASSERT(sizeof(XpsPathBeginRecord) == 24, "path-begin layout");
XPS_STATIC_ASSERT(offsetof(XpsPathBeginRecord, bounds) == 4, "path-begin layout");
XPS_STATIC_ASSERT(sizeof(XpsCurveBeginRecord) == 8, "curve-begin layout");
XPS_STATIC_ASSERT(sizeof(XpsCurvePointsRecord) == 32, "curve-points layout");
XPS_STATIC_ASSERT(sizeof(XpsFillRecord) == 4, "fill layout");
XPS_STATIC_ASSERT(sizeof(XpsFillColorRecord) == 16, "fill-colour layout");
XPS_STATIC_ASSERT(offsetof(XpsFillColorRecord, color) == 4, "fill-colour layout");
XPS_STATIC_ASSERT(sizeof(XpsStrokeRecord) == 40, "stroke layout");
XPS_STATIC_ASSERT(sizeof(XpsImageFillRecord) == 128, "image-fill layout");
XPS_STATIC_ASSERT(sizeof(XpsGradientFillRecord) == 112, "gradient-fill layout");
XPS_STATIC_ASSERT(sizeof(XpsGradientStop) == 16, "gradient-stop layout");
XPS_STATIC_ASSERT(sizeof(XpsVisualTileRecord) == 40, "visual-tile layout");
XPS_STATIC_ASSERT(sizeof(XpsMaskRecord) == 8, "mask layout");
XPS_STATIC_ASSERT(sizeof(XpsPageReportRecord) == 52, "page-report layout");
XPS_STATIC_ASSERT(sizeof(XpsPageTextReportRecord) == 4, "page-text-report layout");
XPS_STATIC_ASSERT(sizeof(XpsPageColorReportRecord) == 4, "page-color-report layout");
XPS_STATIC_ASSERT(sizeof(XpsLinkRecord) == 56, "link layout");
XPS_STATIC_ASSERT(sizeof(XpsOutlineEntryRecord) == 32, "outline-entry layout");
XPS_STATIC_ASSERT(sizeof(XpsPageCountRecord) == 8, "page-count layout");
XPS_STATIC_ASSERT(sizeof(XpsStoryNodeRecord) == 24, "story-node layout");
XPS_STATIC_ASSERT(sizeof(XpsOutlineRecord) == 8, "outline layout");
XPS_STATIC_ASSERT(offsetof(XpsOutlineRecord, point_count) == 4, "outline layout");
XPS_STATIC_ASSERT(sizeof(XpsGlyphDetailRecord) == 72, "glyph-detail layout");
XPS_STATIC_ASSERT(sizeof(XpsGlyphPlacement) == 24, "glyph-placement layout");

#ifdef __cplusplus
}
#endif

#endif /* XPSFILTER_GRAPHICS_H_ */
