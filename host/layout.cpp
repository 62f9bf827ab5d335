// Reading order from geometry: runs grouped into lines by baseline, a space where the gap after
// a run's estimated end is wide.
#include "layout.h"

#include <algorithm>
#include <cmath>

#include "json.h"

namespace xpshost {
namespace {

// A run placed on its page: its origin and size in page coordinates.
struct PlacedRun {
    double x;
    double y;
    double size;
    const GlyphRun* run;
};

using Line = std::vector<PlacedRun>;

std::vector<Line> Lines(const PageGraphics& page) {
    std::vector<PlacedRun> runs;
    for (const PageEvent& event : page.events) {
        if (event.kind != PageEvent::kRun || event.run.text.empty()) {
            continue;
        }
        const GlyphRun& run = event.run;
        const Matrix& m = run.canvas;
        const double scale = std::hypot(m.c, m.d);
        const double size = (run.size > 0 ? run.size : 12) * (scale > 0 ? scale : 1);
        runs.push_back(
            {m.a * run.x + m.c * run.y + m.e, m.b * run.x + m.d * run.y + m.f, size, &run});
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const PlacedRun& a, const PlacedRun& b) { return a.y < b.y; });
    std::vector<Line> lines;
    for (const PlacedRun& run : runs) {
        // Baselines within a third of the larger size are one line.
        if (!lines.empty() && std::fabs(run.y - lines.back().front().y) <=
                                  std::max({run.size, lines.back().front().size, 1.0}) / 3) {
            lines.back().push_back(run);
        } else {
            lines.push_back({run});
        }
    }
    for (Line& line : lines) {
        std::stable_sort(line.begin(), line.end(),
                         [](const PlacedRun& a, const PlacedRun& b) { return a.x < b.x; });
    }
    return lines;
}

// The page's average character width in ems, measured where a run that ends in a space is
// followed by another on its line: there the next run's start is the first run's end.
double CharacterWidth(const std::vector<Line>& lines) {
    std::vector<double> widths;
    for (const Line& line : lines) {
        for (std::size_t i = 1; i < line.size(); ++i) {
            const PlacedRun& a = line[i - 1];
            if (a.run->text.back() == ' ' && a.run->characters > 0 && a.size > 0) {
                widths.push_back((line[i].x - a.x) / (a.size * a.run->characters));
            }
        }
    }
    if (widths.size() < 3) {
        return 0.4;  // a little under half an em, as most text faces average
    }
    const auto middle = widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2);
    std::nth_element(widths.begin(), middle, widths.end());
    return std::clamp(*middle, 0.2, 1.0);
}

std::string LineText(const Line& line, double character_width) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const std::string& piece = line[i].run->text;
        if (i > 0) {
            const PlacedRun& previous = line[i - 1];
            const double end =
                previous.x + character_width * previous.size * previous.run->characters;
            // A gap of more than a tenth of an em after the run's estimated end is a space.
            if (text.back() != ' ' && piece.front() != ' ' &&
                line[i].x - end > previous.size / 10) {
                text += ' ';
            }
        }
        text += piece;
    }
    return text;
}

}  // namespace

void AppendLayoutText(const PageGraphics& page, std::size_t number, std::string& out) {
    if (number > 1) {
        out += '\f';
    }
    const std::vector<Line> lines = Lines(page);
    const double width = CharacterWidth(lines);
    for (const Line& line : lines) {
        out += LineText(line, width) + "\n";
    }
}

void AppendLayoutJson(const PageGraphics& page, std::size_t number, std::string& out) {
    const std::vector<Line> lines = Lines(page);
    const double width = CharacterWidth(lines);
    for (const Line& line : lines) {
        out += "{\"page\":" + std::to_string(number) + ",\"x\":" + ShortNumber(line.front().x) +
               ",\"y\":" + ShortNumber(line.front().y) +
               ",\"size\":" + ShortNumber(line.front().size) +
               ",\"text\":" + JsonString(LineText(line, width)) + "}\n";
    }
}

std::string PagesAsLayoutText(const std::vector<PageGraphics>& pages) {
    std::string text;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        AppendLayoutText(pages[p], p + 1, text);
    }
    return text;
}

std::string PagesAsLayoutJson(const std::vector<PageGraphics>& pages) {
    std::string json;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        AppendLayoutJson(pages[p], p + 1, json);
    }
    return json;
}

}  // namespace xpshost
