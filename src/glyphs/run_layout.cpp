#include "glyphs/run_layout.h"

#include <algorithm>
#include <cmath>

#include "frame/heap.h"
#include "glyphs/font_faces.h"
#include "glyphs/reading_order.h"
#include "glyphs/run_text.h"

namespace xpsfilter {
namespace {

// What a run's characters are collected in: room for all of them is taken first.
class UnitBuffer {
  public:
    UnitBuffer(char16_t* units, std::uint32_t capacity) : units_(units), capacity_(capacity) {}
    void Put(std::uint16_t unit) const {
        if (count_ < capacity_) {
            units_[count_++] = static_cast<char16_t>(unit);
            highest_ = std::max(highest_, static_cast<char16_t>(unit));
        }
    }
    std::uint32_t Count() const { return count_; }
    char16_t Highest() const { return highest_; }

  private:
    char16_t* units_;
    std::uint32_t capacity_;
    mutable std::uint32_t count_ = 0;  // Put is const: the text readers take their sink so
    mutable char16_t highest_ = 0;
};

struct GlyphMapping {
    bool starts_cluster = false;
    std::uint32_t cluster_units = 1;
    std::uint32_t cluster_glyphs = 1;
    bool has_glyph = false;
    std::uint32_t glyph = 0;
    bool has_advance = false;
    double advance_ems = 0;
    double u_ems = 0;  // offsets, in ems
    double v_ems = 0;
};

// The first unit from `at` that is no blank, or `end`.
std::uint32_t SkipBlanks(const char16_t* t, std::uint32_t at, std::uint32_t end) {
    while (at < end && (t[at] == u' ' || t[at] == u'\t' || t[at] == u'\r' || t[at] == u'\n')) {
        ++at;
    }
    return at;
}

bool ReadWhole(const char16_t* t, std::uint32_t& at, std::uint32_t end, std::uint32_t* value) {
    at = SkipBlanks(t, at, end);
    std::uint16_t consumed = 0;
    if (at >= end || UTXMLGetDecDWord(t + at, value, &consumed) != UT_STATUS_OK || consumed == 0 ||
        at + consumed > end) {
        return false;
    }
    at += consumed;
    return true;
}

// One mapping of t[begin, end).
GlyphMapping ReadMapping(const char16_t* t, std::uint32_t begin, std::uint32_t end) {
    GlyphMapping mapping;
    std::uint32_t at = SkipBlanks(t, begin, end);
    if (at < end && t[at] == u'(') {
        ++at;
        std::uint32_t units = 1;
        std::uint32_t glyphs = 1;
        if (ReadWhole(t, at, end, &units)) {
            at = SkipBlanks(t, at, end);
            if (at < end && t[at] == u':') {
                ++at;
                if (!ReadWhole(t, at, end, &glyphs)) {
                    glyphs = 1;
                }
            }
        }
        while (at < end && t[at] != u')') {
            ++at;
        }
        at = std::min(at + 1, end);
        mapping.starts_cluster = true;
        mapping.cluster_units = std::max<std::uint32_t>(units, 1);
        mapping.cluster_glyphs = std::max<std::uint32_t>(glyphs, 1);
    }
    mapping.has_glyph = ReadWhole(t, at, end, &mapping.glyph);
    at = SkipBlanks(t, at, end);
    if (at < end && t[at] == u',') {
        ++at;
        at = SkipBlanks(t, at, end);
        double advance = 0;
        std::uint16_t consumed = 0;
        if (at < end && UTXMLGetDouble(t + at, &advance, &consumed) == UT_STATUS_OK &&
            consumed > 0 && at + consumed <= end && std::isfinite(advance)) {
            mapping.has_advance = true;
            mapping.advance_ems = advance / 100;
            at += consumed;
        }
        // Then the offsets: ",u" and ",v", in hundredths of the em too.
        for (double* offset : {&mapping.u_ems, &mapping.v_ems}) {
            at = SkipBlanks(t, at, end);
            if (at >= end || t[at] != u',') {
                break;
            }
            at = SkipBlanks(t, at + 1, end);
            double value = 0;
            std::uint16_t read = 0;
            if (at < end && UTXMLGetDouble(t + at, &value, &read) == UT_STATUS_OK && read > 0 &&
                at + read <= end && std::isfinite(value)) {
                *offset = value / 100;
                at += read;
            }
        }
    }
    return mapping;
}

bool IsWhiteSpace(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == 0x00A0 || (unit >= 0x2000 && unit <= 0x200B) ||
           unit == 0x3000;
}

// A font that maps only symbol characters writes letters at U+F020 to U+F0FF.
char16_t Searchable(char16_t unit, const FaceRecord* face) {
    if (face != nullptr && face->symbol_only != 0 && unit >= 0xF020 && unit <= 0xF0FF) {
        return static_cast<char16_t>(unit - 0xF000);
    }
    return unit;
}

// The walk over a run's mappings and characters.
class Walk {
  public:
    // With `spans`, which has room for a span a character, the clusters are kept there.
    Walk(const FaceRecord* face, bool sideways, const char16_t* characters,
         std::uint32_t character_count, char16_t* out, GlyphPlacements* placements = nullptr,
         ClusterSpan* spans = nullptr)
        : face_(face),
          sideways_(sideways),
          characters_(characters),
          count_(character_count),
          out_(out),
          placements_(placements),
          spans_(spans) {
        if (face != nullptr && face->units_per_em != 0) {
            word_gap_ems_ =
                face->space_advance != 0
                    ? std::min(kWordGapOfSpace * face->space_advance / face->units_per_em,
                               kWidestWordGapEms)
                    : kWidestWordGapEms;
        }
    }

    void Glyph(const GlyphMapping& mapping) {
        if (mapping.starts_cluster || glyphs_left_ == 0) {
            EndCluster();
            glyphs_left_ = mapping.starts_cluster ? mapping.cluster_glyphs : 1;
            cluster_end_ =
                std::min(position_ + (mapping.starts_cluster ? mapping.cluster_units : 1), count_);
            one_to_one_ = glyphs_left_ == 1 && cluster_end_ == position_ + 1;
            cluster_pen_ = advance_ems_;
        }
        std::uint32_t glyph = mapping.glyph;
        if (!mapping.has_glyph) {
            glyph = one_to_one_ && position_ < count_ ? GlyphOf(characters_[position_]) : 0;
        } else if (one_to_one_ && position_ < count_) {
            NoteNamedGlyph(glyph);
        }
        const double natural = NaturalAdvance(glyph);
        const double advance = mapping.has_advance ? mapping.advance_ems : natural;
        Place({glyph, advance_ems_, advance, mapping.u_ems, mapping.v_ems});
        advance_ems_ += advance;
        if (--glyphs_left_ == 0) {
            EndCluster();
            // The gap after the cluster's last glyph: a word space where it is wide.
            if (word_gap_ems_ > 0 && mapping.has_advance && advance - natural > word_gap_ems_ &&
                position_ > 0 && position_ < count_ && !IsWhiteSpace(characters_[position_ - 1]) &&
                !IsWhiteSpace(characters_[position_])) {
                if (spans_ != nullptr && span_count_ > 0 &&
                    spans_[span_count_ - 1].end == written_) {
                    spans_[span_count_ - 1].space_after = true;
                }
                out_[written_++] = u' ';
            }
        }
    }

    // The characters after the last mapping, a natural glyph each.
    void Finish() {
        EndCluster();
        glyphs_left_ = 0;
        if (position_ >= count_) {
            return;
        }
        if (placements_ != nullptr || spans_ != nullptr) {
            // Each character's glyph is kept, with its natural advance, a cluster each.
            for (std::uint32_t i = position_; i < count_; ++i) {
                if (xpscommon::IsLowSurrogate(characters_[i])) {
                    if (spans_ != nullptr && span_count_ > 0) {
                        ++spans_[span_count_ - 1].end;
                    }
                    continue;
                }
                const std::uint32_t glyph = GlyphOf(characters_[i]);
                const double advance = NaturalAdvance(glyph);
                Place({glyph, advance_ems_, advance, 0, 0});
                const std::uint32_t at = written_ + (i - position_);
                AddSpan({at, at + 1, advance_ems_, advance, false});
                advance_ems_ += advance;
            }
            WriteRest();
            return;
        }
        // Most runs have no mapping at all: their characters go out as they are, and only their
        // advances are summed, in font units.
        std::uint64_t font_units = 0;  // whole numbers: the sum keeps to a register
        std::uint32_t guessed = 0;
        for (std::uint32_t i = position_; i < count_; ++i) {
            const char16_t unit = characters_[i];
            if (xpscommon::IsLowSurrogate(unit)) {
                continue;
            }
            const std::uint32_t advance =
                face_ != nullptr && !sideways_ ? CharacterAdvance(*face_, unit) : kNoAdvance;
            if (advance != kNoAdvance) {
                font_units += advance;
            } else if (face_ != nullptr && sideways_) {
                advance_ems_ += NaturalAdvance(GlyphOf(unit));
            } else {
                ++guessed;
            }
        }
        if (face_ != nullptr) {
            advance_ems_ += static_cast<double>(font_units) / face_->units_per_em;
        }
        advance_ems_ += 0.5 * guessed;
        WriteRest();
    }

    std::uint32_t Written() const { return written_; }
    double AdvanceEms() const { return advance_ems_; }

    // Where most of the run's glyphs named one to one are not those of their characters (or
    // the characters are controls, or the font maps them to nothing), the characters are no
    // text but glyph numbers or another encoding: each such one takes the character the font
    // maps to its glyph, where there is exactly one.
    void TakeCharactersFromGlyphs() {
        if (lost_track_ || disagreeing_count_ * 2 <= named_) {
            return;
        }
        for (std::int32_t i = 0; i < disagreeing_count_; ++i) {
            const char32_t character = CharacterOfGlyph(*face_, disagreeing_[i].glyph);
            if (character != 0 && character < 0x10000 && !xpscommon::IsHighSurrogate(character) &&
                !xpscommon::IsLowSurrogate(character) && disagreeing_[i].at < written_) {
                out_[disagreeing_[i].at] = static_cast<char16_t>(character);
            }
        }
    }
    ~Walk() { HeapFree(disagreeing_); }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

  private:
    // Writes the characters left after the last mapping.
    void WriteRest() {
        if (face_ != nullptr && face_->symbol_only != 0) {
            for (; position_ < count_; ++position_) {
                out_[written_++] = Searchable(characters_[position_], face_);
            }
            return;
        }
        std::copy(characters_ + position_, characters_ + count_, out_ + written_);
        written_ += count_ - position_;
        position_ = count_;
    }
    void Place(const GlyphPlacement& glyph) {
        if (placements_ == nullptr) {
            return;
        }
        if (placements_->count >= kMostPlacedGlyphs) {
            placements_->complete = 0;
            return;
        }
        GlyphPlacement* grown =
            GrowByOne(placements_->glyphs, static_cast<std::int32_t>(placements_->count));
        if (grown == nullptr) {
            placements_->complete = 0;
            placements_->out_of_memory = 1;
            return;
        }
        placements_->glyphs = grown;
        placements_->glyphs[placements_->count++] = glyph;
    }
    // Counts a glyph the Indices name for the character about to be written, one to one, and
    // keeps it when it is not the glyph the font maps the character to.
    void NoteNamedGlyph(std::uint32_t glyph) {
        const char16_t character = characters_[position_];
        if (face_ == nullptr || face_->symbol_only != 0 || xpscommon::IsHighSurrogate(character) ||
            xpscommon::IsLowSurrogate(character)) {
            return;
        }
        ++named_;
        const bool control = character < 0x20 || (character >= 0x7F && character <= 0x9F);
        if (!control && glyph == GlyphOf(character)) {
            return;
        }
        NamedGlyph* grown = GrowByOne(disagreeing_, disagreeing_count_);
        if (grown == nullptr) {
            lost_track_ = true;
            return;
        }
        disagreeing_ = grown;
        disagreeing_[disagreeing_count_++] = {written_, glyph};
    }
    // Writes the characters of the cluster under way.
    void EndCluster() {
        const std::uint32_t begin = written_;
        while (position_ < cluster_end_) {
            out_[written_++] = Searchable(characters_[position_++], face_);
        }
        if (written_ > begin) {
            AddSpan({begin, written_, cluster_pen_, advance_ems_ - cluster_pen_, false});
            cluster_pen_ = advance_ems_;
        }
    }
    void AddSpan(const ClusterSpan& span) {
        if (spans_ != nullptr && span_count_ < count_) {
            spans_[span_count_++] = span;
        }
    }
    std::uint32_t GlyphOf(char16_t unit) const {
        return face_ == nullptr ? 0 : GlyphOfCharacter(*face_, unit);
    }
    double NaturalAdvance(std::uint32_t glyph) const {
        double units = 0;
        if (face_ == nullptr || !(sideways_ ? SidewaysAdvance(*face_, glyph, &units)
                                            : GlyphAdvance(*face_, glyph, &units))) {
            return 0.5;
        }
        return units / face_->units_per_em;
    }

    const FaceRecord* face_;
    bool sideways_;  // glyphs set sideways advance by their height
    const char16_t* characters_;
    std::uint32_t count_;
    char16_t* out_;
    double word_gap_ems_ = 0;  // 0: spaces are not looked for
    std::uint32_t written_ = 0;
    std::uint32_t position_ = 0;  // the next character
    std::uint32_t glyphs_left_ = 0;
    std::uint32_t cluster_end_ = 0;
    bool one_to_one_ = true;
    double advance_ems_ = 0;
    double cluster_pen_ = 0;  // where the cluster under way began
    GlyphPlacements* placements_;
    ClusterSpan* spans_;
    std::uint32_t span_count_ = 0;
    struct NamedGlyph {
        std::uint32_t at;  // in out_
        std::uint32_t glyph;
    };
    NamedGlyph* disagreeing_ = nullptr;  // the glyphs named that are not their characters'
    std::int32_t disagreeing_count_ = 0;
    std::int32_t named_ = 0;
    bool lost_track_ = false;  // a glyph could not be kept

  public:
    std::uint32_t SpanCount() const { return span_count_; }
};

// The characters the face maps to `glyphs` (a unit each), as UTF-16 at `out`, which has room
// for two units a glyph; glyphs that show no one character are left out. Gives how many units.
std::uint32_t CharactersOfGlyphs(const FaceRecord& face, const char16_t* glyphs,
                                 std::uint32_t count, char16_t* out) {
    std::uint32_t written = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const char32_t character = CharacterOfGlyph(face, glyphs[i]);
        if (character >= 0x10000) {
            out[written++] = xpscommon::HighSurrogateOf(character);
            out[written++] = xpscommon::LowSurrogateOf(character);
        } else if (character != 0 && !xpscommon::IsHighSurrogate(character) &&
                   !xpscommon::IsLowSurrogate(character)) {
            out[written++] = static_cast<char16_t>(character);
        }
    }
    return written;
}

// Whether the run's characters are codes of its font's own, not text: the font has no Unicode
// map to tell what its glyphs show and no glyph names, and most of the characters (after a
// symbol font's letters were moved down from U+F020..U+F0FF) are no printable ASCII. A symbol
// font whose codes are ASCII letters (a subset font that kept them) stays readable.
bool IsUnreadable(const FaceRecord* face, const char16_t* units, std::uint32_t count) {
    if (face == nullptr || face->symbol_only == 0 || face->glyph_names != 0) {
        return false;
    }
    std::uint32_t letters = 0;
    std::uint32_t codes = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (IsWhiteSpace(units[i])) {
            continue;
        }
        ++(units[i] > 0x20 && units[i] < 0x7F ? letters : codes);
    }
    return codes > letters;
}

// Calls `glyph(mapping)` for each mapping of the Indices.
template <typename Glyph>
void ForEachMapping(const OwnedText& indices, Glyph glyph) {
    if (indices.text == nullptr || indices.length == 0) {
        return;
    }
    const char16_t* t = indices.text;
    const std::uint32_t end = indices.length - 1;  // the zero
    std::uint32_t begin = 0;
    while (begin <= end) {
        std::uint32_t stop = begin;
        while (stop < end && t[stop] != u';') {
            ++stop;
        }
        glyph(ReadMapping(t, begin, stop));
        begin = stop + 1;
    }
}

}  // namespace

void ReleaseGlyphPlacements(GlyphPlacements* placements) {
    if (placements != nullptr) {
        HeapFree(placements->glyphs);
        *placements = {};
    }
}

Status LayOutRun(const GlyphsRecord& record, const FaceRecord* face, RunLayout* layout,
                 GlyphPlacements* placements) {
    if (placements != nullptr) {
        *placements = {.count = 0, .glyphs = nullptr, .complete = 1, .out_of_memory = 0};
    }
    layout->units = nullptr;
    layout->unit_count = 0;
    layout->advance_ems = 0;
    layout->unreadable = 0;
    const bool has_text =
        record.unicode_string.length != 0 && record.unicode_string.text != nullptr;
    const OwnedText& source = has_text ? record.unicode_string : record.indices;
    if (source.text == nullptr || source.length == 0) {
        return kStatusOk;
    }
    // The characters, and then the characters with room for a space after each: in the
    // layout's storage when they fit.
    const bool fits = source.length <= kInlineRunUnits;
    char16_t* characters = fits ? layout->storage : HeapAllocateArray<char16_t>(source.length);
    char16_t* units = fits ? layout->storage + kInlineRunUnits
                           : HeapAllocateArray<char16_t>(std::size_t{source.length} * 2);
    if (characters == nullptr || units == nullptr) {
        if (!fits) {
            HeapFree(characters);
            HeapFree(units);
        }
        return kStatusOutOfMemory;
    }
    const UnitBuffer buffer(characters, source.length);
    if (has_text) {
        OutputText(source, buffer);
    } else {
        OutputGlyphNumbers(source, buffer);
    }
    if (has_text) {
        const bool right_to_left = (record.bidi_level & 1) != 0;
        const bool reorder = right_to_left || (buffer.Highest() >= kFirstRightToLeftUnit &&
                                               HoldsRightToLeft(characters, buffer.Count()));
        ClusterSpan* spans = reorder ? HeapAllocateArray<ClusterSpan>(buffer.Count()) : nullptr;
        Walk walk(face, record.sideways != 0, characters, buffer.Count(), units, placements, spans);
        ForEachMapping(record.indices, [&](const GlyphMapping& mapping) { walk.Glyph(mapping); });
        walk.Finish();
        walk.TakeCharactersFromGlyphs();
        layout->unit_count = walk.Written();
        layout->advance_ems = walk.AdvanceEms();
        const bool ordered = spans == nullptr || IntoReadingOrder(units, layout->unit_count, spans,
                                                                  walk.SpanCount(), right_to_left);
        const bool spans_missing = reorder && spans == nullptr;
        HeapFree(spans);
        if (!ordered || spans_missing) {
            if (!fits) {
                HeapFree(characters);
                HeapFree(units);
            }
            return kStatusOutOfMemory;
        }
    } else {
        // A run of glyph numbers without characters takes those the font maps to its glyphs;
        // without a font, the numbers are their own characters. The walk only measures them.
        layout->unit_count = face != nullptr
                                 ? CharactersOfGlyphs(*face, characters, buffer.Count(), units)
                                 : static_cast<std::uint32_t>(
                                       std::copy_n(characters, buffer.Count(), units) - units);
        Walk measure(face, record.sideways != 0, nullptr, 0, nullptr, placements);
        ForEachMapping(record.indices,
                       [&](const GlyphMapping& mapping) { measure.Glyph(mapping); });
        layout->advance_ems = measure.AdvanceEms();
    }
    if (!fits) {
        HeapFree(characters);
    }
    layout->units = units;
    layout->unreadable = IsUnreadable(face, units, layout->unit_count) ? 1 : 0;
    return kStatusOk;
}

void ReleaseRunLayout(RunLayout* layout) {
    if (layout == nullptr) {
        return;
    }
    if (layout->units != layout->storage + kInlineRunUnits) {
        HeapFree(layout->units);
    }
    layout->units = nullptr;
    layout->unit_count = 0;
}

}  // namespace xpsfilter
