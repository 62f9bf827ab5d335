// xpsfilter: the command-line host of the XPS filter.
#include <stdlib.h>
#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cli/batch.h"
#include "core/call_sink.h"
#include "core/diagnosis.h"
#include "core/filter_library.h"
#include "core/reading_limits.h"
#include "core/stream_cycle.h"
#include "outputs/dump_sink.h"
#include "xpsfilter/host.h"

namespace {

constexpr const char* kDescription =
    "xpsfilter: the text, pages and properties of XPS and OpenXPS documents";

// The exit codes promised here are set in several places: 2 by WrongCommandLine and
// SuggestCommand, 1 by Dump, Run and main, and RunBatch's result is passed on as it is. Keep the
// text in step with them.
constexpr const char* kFooter =
    "examples:\n"
    "  xpsfilter text report.xps > report.txt\n"
    "  xpsfilter text --layout --json report.xps\n"
    "  xpsfilter text --jobs 8 -o texts/ archive/\n"
    "  xpsfilter markdown report.xps > report.md\n"
    "  xpsfilter elements report.xps > report.jsonl\n"
    "  xpsfilter svg report.xps -o pages/\n"
    "  xpsfilter png -r 150 report.xps -o images/\n"
    "  xpsfilter info report.xps\n"
    "  xpsfilter extract report.xps -o resources/\n"
    "  xpsfilter dump report.xps > report.jsonl\n"
    "\n"
    "'xpsfilter COMMAND --help' tells the options of each command.\n"
    "Each file that can't be read gets one line on stderr, FILE: reason; the other files are\n"
    "still read. Exit code 0, or 1 when a file failed, or 2 for a wrong command line.\n";

constexpr const char* kInputsHelp =
    "XPS files, or folders searched for *.xps and *.oxps; - reads the document from stdin (held "
    "in memory, "
    "up to 1 GiB), as is a FIFO or a device";
constexpr const char* kPagesHelp =
    "only these pages, numbered 1, 2, ... across the whole sequence in the order text prints "
    "them: 3, 3-5,8 or 10- (to the end)";

// Help texts are wrapped to fit beside the option column on an 80-column terminal.
constexpr std::size_t kOptionColumn = 26;
// 80 - 26 leaves 54 columns for the help text; Run gives the same kOptionColumn to the formatter,
// so the two have to change together.
constexpr std::size_t kHelpWidth = 80 - kOptionColumn;

// Greedy wrapping: a word goes on the current line if it fits with its space, else a new line
// starts. With a width of 10, "only these pages" gives "only these" (4 + 1 + 5 = 10 still fits),
// then "pages". A word longer than the width is kept whole on a line of its own.
std::string Wrapped(std::string_view text, std::size_t width = kHelpWidth) {
    std::string wrapped;
    std::size_t line = 0;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        if (line > 0 && line + 1 + word.size() > width) {
            wrapped += '\n';
            line = 0;
        } else if (line > 0) {
            wrapped += ' ';
            ++line;
        }
        wrapped += word;
        line += word.size();
        // The last word has no space after it, so the whole rest is removed and the loop ends;
        // otherwise the word and its one space go.
        text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    }
    return wrapped;
}

// What the command line gave, before it is checked.
struct CommandLine {
    // The parser writes straight into these fields where the value needs no more work; the fields
    // below hold what Settle or Run must still check or convert.
    xpshost::BatchOptions batch;
    std::string output;
    std::optional<std::string> pages;  // as given: "" is no list of pages
    // 0 stands for no timeout: the option's check refuses 0, and Settle passes on values above it.
    double timeout = 0;
    // In MiB, with 0 for no limit; Run turns it into bytes before the filter library is loaded.
    std::uint64_t memory_limit_mib = 0;
    bool layout = false;
    bool json = false;
    bool runs = false;
    bool text_only = false;
    // Kept as text because CLI parsing would not tell a mask's base; ParseMask reads it, and when
    // it is empty the settings keep their own default.
    std::string extensions;
    // One of the names the --structure check lets through; Settle converts it into batch.structure
    // for markdown and elements.
    std::string structure = "auto";
};

// What -o names: for text and info, a file or a folder; for svg and extract, a folder.
constexpr const char* kOutputHelp =
    "write to PATH (- for stdout): a file for one input file, else a folder that mirrors the "
    "inputs";
constexpr const char* kOutputFolderHelp =
    "the folder to write into; several inputs each get a folder of their name there";

// The options that text, info, svg and extract share; extract has no --skip-up-to-date.
void AddBatchOptions(CLI::App& command, CommandLine& line, const char* output_help = kOutputHelp,
                     bool skip_up_to_date = true) {
    // The type name is picked by comparing pointers, not text: a caller that passes kOutputHelp
    // itself gets PATH, and one that passes another string gets DIR.
    command.add_option("-o,--output", line.output, Wrapped(output_help))
        ->type_name(output_help == kOutputHelp ? "PATH" : "DIR");
    // The upper bound matches the cap that Run puts on the default taken from the number of cores.
    command
        .add_option("-j,--jobs", line.batch.jobs,
                    Wrapped("read N files at a time (default: the cores)"))
        ->check(CLI::Range(1u, 1024u))
        ->type_name("N");
    command.add_option("--pages", line.pages, Wrapped(kPagesHelp))->type_name("PAGES");
    command.add_flag("-q,--quiet", line.batch.quiet, Wrapped("no progress bar on the terminal"));
    // The flag is left out where the caller says so, which makes the parser refuse it there as an
    // unknown option.
    if (skip_up_to_date) {
        command.add_flag(
            "--skip-up-to-date", line.batch.skip_up_to_date,
            Wrapped("with -o: an input whose output is complete and newer is not read again"));
    }
    // A CLI11 validator answers with an empty string to accept a value, and with the error message
    // to refuse it.
    command
        .add_option("--timeout", line.timeout,
                    Wrapped("stop a file that takes longer than SECONDS and count it as failed"))
        ->check(CLI::Validator(
            [](const std::string& text) {
                double seconds = 0;
                const auto [end, error] =
                    std::from_chars(text.data(), text.data() + text.size(), seconds);
                // The number must use up the whole text, so "5" and "0.5" pass while "5s" and an
                // empty argument fail. from_chars also reads "inf" and "nan", which is why
                // isfinite is asked as well.
                return error == std::errc() && end == text.data() + text.size() &&
                               std::isfinite(seconds) && seconds > 0
                           ? std::string()
                           : "'" + text + "' is no number of seconds above 0";
            },
            "SECONDS"))
        ->type_name("SECONDS");
    // The upper bound of 2^30 MiB keeps the later shift by 20 bits at 2^50 bytes at most, far
    // inside 64 bits.
    command
        .add_option("--memory-limit", line.memory_limit_mib,
                    Wrapped("keep the run's memory within MIB mebibytes: a file that needs more "
                            "fails as out of memory and the others go on (with --jobs, the "
                            "files read at once share it)"))
        ->check(CLI::Range(std::uint64_t{32}, std::uint64_t{1} << 30))
        ->type_name("MIB");
    command.add_flag("--keep-extension", line.batch.keep_extension,
                     Wrapped("with -o: outputs keep the input's extension before their own "
                             "(report.xps.txt), so that report.xps and report.oxps write two"));
    command.add_flag("--strict", line.batch.strict,
                     Wrapped("a page whose markup is cut off or can't be read fails its file "
                             "(exit 1); without it the file gives what was read, and the page "
                             "a line on stderr"));
}

// Binds the options of text to fields of line by reference, as the other Add functions do for
// their commands, so line must outlive the parse and stay where it is. The commands share one
// CommandLine; that works because Run requires exactly one of them. The command is returned so
// that Run can add the inputs to it.
CLI::App* AddText(CLI::App& app, CommandLine& line) {
    CLI::App* text = app.add_subcommand(
        "text",
        Wrapped(
            "the text, words and lines as they stand on the page (runs joined by where they stand, "
            "word spaces found from the fonts), a form feed between pages (UTF-8)"));
    AddBatchOptions(*text, line);
    // The parser accepts --runs, --layout, --json and --ocr in any mixture; Settle refuses those
    // that don't go together and derives the batch's command from the rest.
    text->add_flag("--runs", line.runs, Wrapped("the text of each glyph run, a line per run"));
    text->add_flag("--layout", line.layout,
                   Wrapped("the text in reading order: runs grouped into lines by baseline, top to "
                           "bottom, left to right"));
    text->add_flag(
        "--json", line.json,
        Wrapped("with --layout: one JSON object a line with file, document, page, index, "
                "x, y, width, height, size and text"));
    text->add_flag("--warn-empty", line.batch.warn_empty,
                   Wrapped("a line on stderr for each page that has no text but shapes that look "
                           "like text (Ghostscript's and print drivers' output: it needs OCR), "
                           "or runs whose text can't be read"));
    text->add_flag("--ocr", line.batch.ocr,
                   Wrapped("pages whose text is drawn as shapes, or whose runs can't be read, are "
                           "drawn at 300 pixels an inch and their text recognised (Tesseract); "
                           "a page with text of its own never is; with --layout --json the "
                           "lines recognised say \"source\": \"ocr\""));
    // Without --ocr this value has no say in Settle's checks, and the default comes from
    // BatchOptions.
    text->add_option("--ocr-lang", line.batch.ocr_language,
                     Wrapped("with --ocr: the language recognised, as Tesseract names its data "
                             "(eng, deu, fra; several joined by +; default eng)"))
        ->type_name("LANG");
    text->add_flag("--keep-unreadable", line.batch.keep_unreadable,
                   Wrapped("keep the runs whose characters are a font's own codes, not text (a "
                           "symbol font without a Unicode map or glyph names), which are left "
                           "out"));
    text->add_flag(
        "--no-filename", line.batch.no_filename,
        Wrapped("text of several files to stdout: no \"==> FILE <==\" line before each, a "
                "form feed between them instead"));
    text->footer(
        "examples:\n"
        "  xpsfilter text report.xps > report.txt\n"
        "  xpsfilter text --pages 2-3 report.xps\n"
        "  xpsfilter text --layout --json report.xps\n"
        "  xpsfilter text --jobs 8 -o texts/ archive/   (texts/NAME.txt for each NAME.xps)\n");
    return text;
}

// The options that markdown and elements share.
void AddStructureOptions(CLI::App& command, CommandLine& line) {
    // Takes the default output help, so both commands show -o as PATH and offer --skip-up-to-date.
    AddBatchOptions(command, line);
    // The names accepted here are the ones Settle gives to StructureSourceNamed; a new source has
    // to be added in both places.
    command
        .add_option("--structure", line.structure,
                    Wrapped("where headings, paragraphs, lists and tables come from: the "
                            "producer's story (story), the layout (layout), or the story where "
                            "a page has one, else the layout (auto, the default)"))
        ->check(CLI::IsMember({"auto", "story", "layout"}))
        ->type_name("SOURCE");
    command.add_flag("--keep-unreadable", line.batch.keep_unreadable,
                     Wrapped("keep the runs whose characters are a font's own codes, not text"));
    // The field is an optional, so that not asking for images stays distinct from naming a folder.
    command
        .add_option("--images", line.batch.images,
                    Wrapped("write the images the pages paint into DIR (a folder of each "
                            "input's name there for several inputs), at their parts' paths, and "
                            "show them as figures where they stand (the pages' graphics are read "
                            "too, which takes longer)"))
        ->type_name("DIR");
}

CLI::App* AddMarkdown(CLI::App& app, CommandLine& line) {
    CLI::App* markdown = app.add_subcommand(
        "markdown",
        Wrapped("the document as Markdown (CommonMark with GitHub tables): headings, paragraphs "
                "joined across line ends, lists, tables and links, a <!-- page N --> line before "
                "each page"));
    AddStructureOptions(*markdown, line);
    // Offered for markdown and not for elements, whose output gives headers, footers and page
    // numbers as types of their own.
    markdown->add_flag("--keep-furniture", line.batch.keep_furniture,
                       Wrapped("keep page headers, footers and page numbers, which are left out"));
    markdown->footer(
        "examples:\n"
        "  xpsfilter markdown report.xps > report.md\n"
        "  xpsfilter markdown --jobs 8 -o markdown/ archive/   (markdown/NAME.md for each "
        "NAME.xps)\n");
    return markdown;
}

CLI::App* AddElements(CLI::App& app, CommandLine& line) {
    CLI::App* elements = app.add_subcommand(
        "elements",
        Wrapped("the document as typed elements, one JSON object a line: type (title, heading, "
                "paragraph, list_item, table, figure, caption, header, footer, page_number), "
                "level, text, file, document, page, index, bbox, source (story or layout), rows "
                "of a table's cells, links"));
    AddStructureOptions(*elements, line);
    elements->footer("example:\n  xpsfilter elements report.xps > report.jsonl\n");
    return elements;
}

CLI::App* AddInfo(CLI::App& app, CommandLine& line) {
    CLI::App* info = app.add_subcommand(
        "info",
        Wrapped(
            "one JSON object per file: documents, pages and sizes, fonts, properties, glyph runs, "
            "paths, pages that could not be read"));
    AddBatchOptions(*info, line);
    info->footer("example:\n  xpsfilter info report.xps\n");
    return info;
}

CLI::App* AddSvg(CLI::App& app, CommandLine& line) {
    CLI::App* svg = app.add_subcommand(
        "svg",
        Wrapped(
            "one page-N.svg per page, drawn from the graphics records, N the page's number across "
            "the sequence, zero-padded to the digits of the page count (with --pages, of the "
            "highest page read); several inputs each get a folder of their name"));
    AddBatchOptions(*svg, line, kOutputFolderHelp);
    svg->add_flag("--text-as-text", line.batch.text_as_text,
                  Wrapped("draw the runs as text in a system font (smaller) rather than as the "
                          "embedded fonts' glyph outlines with the text invisible over them"));
    svg->footer(
        "examples:\n  xpsfilter svg report.xps -o pages/\n"
        "  xpsfilter svg --pages 1 report.xps -o cover/\n");
    return svg;
}

CLI::App* AddPng(CLI::App& app, CommandLine& line) {
    CLI::App* png = app.add_subcommand(
        "png",
        Wrapped("one page-N.png per page, drawn on cairo from the graphics records, named as svg "
                "names its pages"));
    AddBatchOptions(*png, line, kOutputFolderHelp);
    // The option is kept in a variable because --width and --height below exclude it: the scale
    // comes either from a resolution or from a size in pixels. The default of 96 lies in the field
    // and doesn't count as given, so --width alone is accepted.
    CLI::Option* resolution =
        png->add_option("-r,--resolution", line.batch.dpi, Wrapped("pixels an inch (default 96)"))
            ->check(CLI::Range(1.0, 2400.0))
            ->type_name("DPI");
    // At least 1, since 0 in the field already means that no width was asked for; the same holds
    // for the height.
    png->add_option("--width", line.batch.width,
                    Wrapped("each page as wide as this in pixels, or with --height as large as "
                            "fits both, its aspect kept (thumbnails)"))
        ->check(CLI::Range(1, 65535))
        ->type_name("PIXELS")
        ->excludes(resolution);
    png->add_option("--height", line.batch.height,
                    Wrapped("each page as high as this in pixels, or with --width as large as "
                            "fits both"))
        ->check(CLI::Range(1, 65535))
        ->type_name("PIXELS")
        ->excludes(resolution);
    png->footer(
        "examples:\n  xpsfilter png report.xps -o images/\n"
        "  xpsfilter png -r 300 --pages 1 report.xps -o cover/\n"
        "  xpsfilter png --width 200 --height 200 --pages 1 report.xps -o thumbnail/\n");
    return png;
}

CLI::App* AddPdf(CLI::App& app, CommandLine& line) {
    CLI::App* pdf = app.add_subcommand(
        "pdf",
        Wrapped("the document as one PDF drawn on cairo: its pages at their sizes, vector, the "
                "text searchable in the embedded fonts, links, bookmarks and properties"));
    AddBatchOptions(*pdf, line);
    pdf->footer(
        "examples:\n  xpsfilter pdf report.xps -o report.pdf\n"
        "  xpsfilter pdf --jobs 4 archive/ -o pdfs/   (pdfs/NAME.pdf for each NAME.xps)\n");
    return pdf;
}

CLI::App* AddExtract(CLI::App& app, CommandLine& line) {
    CLI::App* extract = app.add_subcommand(
        "extract",
        Wrapped("the images the pages paint, as stored, and the embedded fonts, de-obfuscated "
                "(.ttf, .otf), each once, under their part names below the -o folder"));
    // false drops --skip-up-to-date, so Settle's check of that flag can't fire for extract.
    AddBatchOptions(*extract, line, kOutputFolderHelp, false);
    extract->add_flag("--force", line.batch.force,
                      Wrapped("write over files of the parts' names that are there already"));
    extract->footer(
        "examples:\n  xpsfilter extract report.xps -o resources/\n"
        "  xpsfilter extract --jobs 8 archive/ -o resources/   (resources/NAME/ for each "
        "NAME.xps)\n");
    return extract;
}

// dump doesn't call AddBatchOptions: it writes to stdout, reads one file and has no jobs, timeout
// or memory limit. Its --pages fills the same field as that of the other commands, so Settle
// parses both alike.
CLI::App* AddDump(CLI::App& app, CommandLine& line) {
    CLI::App* dump = app.add_subcommand(
        "dump", Wrapped("every call the filter makes, one JSON object per line, for one file"));
    dump->add_flag("--text-only", line.text_only, Wrapped("read in text-only mode"));
    dump->add_option("--extensions", line.extensions,
                     Wrapped("ask for new information beyond the base stream (1: text geometry); "
                             "decimal or 0x hexadecimal"))
        ->type_name("MASK");
    dump->add_option("--pages", line.pages, Wrapped(kPagesHelp))->type_name("PAGES");
    dump->footer("example:\n  xpsfilter dump report.xps > report.jsonl\n");
    return dump;
}

// Reads one document and writes the filter's calls as JSON lines. The calls pass from ReadStream
// through LimitedSink, which is given the limits, to DumpSink and so to stdout. The exit code is
// 0, or 1 with a line on stderr when the library, the file or the reading fails.
int Dump(const std::string& path, xpshost::StreamSettings settings,
         const xpshost::ReadingLimits& limits) {
    const xpshost::FilterLibrary library;
    if (!library.IsLoaded()) {
        std::cerr << "xpsfilter: " << library.Error() << "\n";
        return 1;
    }
    // Closes the stream on each way out of the function; being declared after library, it is
    // destroyed before it.
    const std::unique_ptr<void, decltype(&UTIOClose)> io(UTIOOpenPath(path.c_str()), &UTIOClose);
    if (!io) {
        std::cerr << path << ": the file could not be opened\n";
        return 1;
    }
    // limited refers to host, so host has to be declared first and live longer.
    xpshost::DumpSink host(std::cout);
    xpshost::LimitedSink limited(host, limits);
    const std::optional<xpshost::CycleResult> read =
        xpshost::ReadStream(library.Entries(), io.get(), settings, limited);
    if (!read || read->out_of_memory) {
        std::cerr << path << ": out of memory\n";
        return 1;
    }
    const xpshost::CycleResult& result = *read;
    // What was dumped goes out before the status is looked at, so a document that stalls halfway
    // still leaves its calls on stdout ahead of the error line. DumpSink is flushed first, into
    // std::cout, and std::cout after it.
    host.Flush();
    std::cout.flush();
    // A package that didn't open gets its reason from DiagnoseUnreadablePackage, which is given
    // the path rather than the stream.
    if (result.open_status != 0) {
        std::cerr << path << ": " << xpshost::DiagnoseUnreadablePackage(path) << "\n";
        return 1;
    }
    if (result.stalled) {
        std::cerr << path << ": the filter stopped delivering sections\n";
        return 1;
    }
    return 0;
}

// A decimal or 0x-prefixed hexadecimal mask.
std::optional<std::uint32_t> ParseMask(std::string_view text) {
    // from_chars doesn't accept a 0x prefix itself, so the prefix is cut off and the base set by
    // hand.
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint32_t mask = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mask, base);
    // "0x1F" gives 31. "0x" is refused because nothing is left after the prefix, "12z" because the
    // parse stops before the end, "4294967296" because it doesn't fit 32 bits, and "-1" because
    // from_chars takes no minus sign for an unsigned type.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return mask;
}

// One line naming what is wrong, and where to read more.
int WrongCommandLine(const std::string& command, const std::string& problem) {
    // An empty command means that none was recognised, and the line then points to the general
    // help: "xpsfilter: no command given", then "try 'xpsfilter --help'".
    const std::string name = command.empty() ? "xpsfilter" : "xpsfilter " + command;
    std::cerr << name << ": " << problem << "\ntry '" << name << " --help'\n";
    return 2;
}

// Keeps the process's data (its heap and the other memory it writes, not the code it maps)
// within `bytes`, or within a lower limit already set; false when the limit can't be set.
bool LimitMemory(std::uint64_t bytes) {
    // Reads the present limits first, because setrlimit sets the soft and hard values together and
    // the hard one is to stay as it is. On failure errno is left for Run to print.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_DATA, &limit) != 0) {
        return false;
    }
    const rlim_t wanted = static_cast<rlim_t>(bytes);
    // A soft limit above the hard one is refused by setrlimit, hence the smaller of the two: 512
    // MiB asked for under a hard limit of 256 MiB gives 256 MiB.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    return ::setrlimit(RLIMIT_DATA, &limit) == 0;
}

// Checks what `line` gave to `command` and fills in what follows from it; gives the problem, or
// nothing.
std::optional<std::string> Settle(const std::string& command, CommandLine& line) {
    // An empty list, --pages "", is still a given value and goes to Parse rather than counting as
    // all pages. Parse's own message is used when it gives no ranges.
    if (line.pages) {
        std::string problem;
        line.batch.limits.pages = xpshost::PageRanges::Parse(*line.pages, &problem);
        if (!line.batch.limits.pages) {
            return "--pages: " + problem;
        }
    }
    if (line.timeout > 0) {
        line.batch.limits.timeout_seconds = line.timeout;
    }
    // Both no -o and "-o -" leave batch.output unset, which stands for stdout; the checks below
    // that need a folder therefore refuse "-" as well.
    if (!line.output.empty() && line.output != "-") {
        line.batch.output = line.output;
    }
    // The inputs after "--" must have been added by now, or a command line that names its files
    // only there would be refused.
    if (line.batch.inputs.empty()) {
        return command == "dump" ? "needs a file" : "needs a file or a folder";
    }
    // These flags belong to text alone, so for the other commands they are false and the checks
    // pass.
    if (line.json && !line.layout) {
        return "--json goes with --layout";
    }
    if (line.runs && line.layout) {
        return "--runs and --layout are two ways of writing the text: choose one";
    }
    // --ocr is left with two forms: plain text, and --layout with --json. The runs of --runs and
    // the lines of --layout alone are refused.
    if (line.batch.ocr && (line.runs || (line.layout && !line.json))) {
        return "--ocr goes with the text as it stands or with --layout --json, not with --runs "
               "or --layout alone";
    }
    if ((command == "svg" || command == "png") && !line.batch.output) {
        return "needs -o DIR, the folder for the pages";
    }
    if (command == "pdf" && !line.batch.output) {
        return "needs -o FILE (one input) or -o DIR, where the PDF goes";
    }
    if (command == "extract" && !line.batch.output) {
        return "needs -o DIR, the folder for the images and fonts";
    }
    // Comes after the output was settled, so --skip-up-to-date with "-o -" is refused too.
    if (line.batch.skip_up_to_date && !line.batch.output) {
        return "--skip-up-to-date needs -o: the outputs to compare with";
    }
    // Run hands Dump the first input alone; a second one would otherwise be dropped without a
    // word.
    if (command == "dump" && line.batch.inputs.size() > 1) {
        return "reads one file";
    }
    // The flags of text are looked at before the command's name. Plain text matches no branch and
    // keeps the default kText; dump matches none either, and Run never reads its batch command.
    if (line.runs) {
        line.batch.command = xpshost::Command::kRuns;
    } else if (line.layout) {
        line.batch.command =
            line.json ? xpshost::Command::kLayoutJson : xpshost::Command::kLayoutText;
    } else if (command == "markdown" || command == "elements") {
        line.batch.command =
            command == "markdown" ? xpshost::Command::kMarkdown : xpshost::Command::kElements;
        // CLI11 checks the name against the three.
        line.batch.structure =
            xpshost::StructureSourceNamed(line.structure).value_or(xpshost::StructureSource::kAuto);
    } else if (command == "info") {
        line.batch.command = xpshost::Command::kInfo;
    } else if (command == "svg") {
        line.batch.command = xpshost::Command::kSvg;
    } else if (command == "png") {
        line.batch.command = xpshost::Command::kPng;
    } else if (command == "pdf") {
        line.batch.command = xpshost::Command::kPdf;
    } else if (command == "extract") {
        line.batch.command = xpshost::Command::kExtract;
    }
    return std::nullopt;
}

// A document given without a command: say which command reads it.
int SuggestCommand(const std::string& argument) {
    // Returns the exit code of a wrong command line, since nothing was read.
    std::cerr << "xpsfilter: " << argument << " is no command; to read its text: xpsfilter text "
              << argument << "\n(xpsfilter --help lists the commands)\n";
    return 2;
}

int Run(int argc, char** argv) {
    // Arguments after "--" are inputs whatever they look like; they do not go to the parser.
    std::vector<std::string> after_dashes;
    // Counts the arguments the parser gets to see. For "xpsfilter text a.xps -- -b.xps", argc is 5
    // and "--" stands at 3, so the parser gets the first three and "-b.xps" becomes an input.
    // Without a "--" it gets them all.
    int parsed_count = argc;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--") {
            after_dashes.assign(argv + i + 1, argv + argc);
            parsed_count = i;
            break;
        }
    }
    CommandLine line;
    // hardware_concurrency may give 0 when the number isn't known, and max turns that into one
    // job. This is set before the parse, so --jobs overrides it.
    line.batch.jobs = std::max(1u, std::min(1024u, std::thread::hardware_concurrency()));
    CLI::App app(kDescription, "xpsfilter");
    // Exactly one command must be given; the call to front() after the parse relies on it.
    app.require_subcommand(1);
    app.set_version_flag("--version", "xpsfilter " XPSFILTER_VERSION);
    app.footer(kFooter);
    app.get_formatter()->column_width(kOptionColumn);
    // Each Add function stores references into line, which is why line is declared before app and
    // isn't copied or moved until the parse is done.
    CLI::App* commands[] = {AddText(app, line), AddMarkdown(app, line), AddElements(app, line),
                            AddInfo(app, line), AddSvg(app, line),      AddPng(app, line),
                            AddPdf(app, line),  AddExtract(app, line),  AddDump(app, line)};
    // Added after each command's own options, as a positional that takes several values; all
    // commands fill the same vector.
    for (CLI::App* command : commands) {
        command->add_option("inputs", line.batch.inputs, Wrapped(kInputsHelp))
            ->type_name("FILE|DIR");
    }
    // Tested before the parse, so that a bare "xpsfilter" gets the short two-line message.
    if (argc < 2) {
        return WrongCommandLine("", "no command given");
    }
    // The first argument is judged here to give a clearer message than the parser would. With
    // "xpsfilter -- a.xps" parsed_count is 1, so this is skipped and the parser reports the
    // missing command.
    if (parsed_count > 1) {
        const std::string first = argv[1];
        // Anything that starts with "-" is left to the parser, which knows --help and --version
        // and reports unknown options.
        const bool known = first.starts_with("-") || first == "help" ||
                           std::any_of(std::begin(commands), std::end(commands),
                                       [&](CLI::App* c) { return c->get_name() == first; });
        if (!known) {
            std::error_code error;
            // The overload with an error code doesn't throw for a path that can't be looked at. A
            // name ending in .xps counts as a document even if no such file exists, so a mistyped
            // file name still gets the hint.
            if (std::filesystem::is_regular_file(first, error) || first.ends_with(".xps")) {
                return SuggestCommand(first);
            }
            return WrongCommandLine("", "unknown command " + first);
        }
        // help is no subcommand of app, so it has to be answered before the parse, which would
        // refuse it.
        if (first == "help") {
            std::cout << app.help();
            return 0;
        }
    }
    try {
        app.parse(parsed_count, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports help and version by throwing too, with exit code 0; exit prints the text
        // asked for. Real errors go through WrongCommandLine and give 2 instead of CLI11's own
        // codes.
        if (error.get_exit_code() == 0) {  // --help, --version
            return app.exit(error);
        }
        // Empty when the error came before a command was recognised, in which case the message
        // names the program alone.
        const std::vector<CLI::App*> chosen = app.get_subcommands();
        return WrongCommandLine(chosen.empty() ? "" : chosen.front()->get_name(), error.what());
    }
    const std::string command = app.get_subcommands().front()->get_name();
    // Appended after the inputs the parser found, which keeps the order of the command line, and
    // before Settle, which counts them.
    line.batch.inputs.insert(line.batch.inputs.end(), after_dashes.begin(), after_dashes.end());
    if (const std::optional<std::string> problem = Settle(command, line)) {
        return WrongCommandLine(command, *problem);
    }
    // The limit is set before the library is loaded and any file is read, so it covers both. The
    // shift turns mebibytes into bytes: 64 << 20 is 67108864.
    if (line.memory_limit_mib > 0 && !LimitMemory(line.memory_limit_mib << 20)) {
        std::cerr << "xpsfilter: --memory-limit: " << std::strerror(errno) << "\n";
        return 1;
    }
    // dump goes its own way: it loads the library itself and doesn't go through RunBatch. The mask
    // is checked first, so a wrong one gives exit code 2 before anything is opened.
    if (command == "dump") {
        xpshost::StreamSettings settings{.text_only = line.text_only};
        if (!line.extensions.empty()) {
            const std::optional<std::uint32_t> mask = ParseMask(line.extensions);
            if (!mask) {
                return WrongCommandLine(command,
                                        "--extensions needs a number from 0 to 4294967295");
            }
            settings.extensions = *mask;
        }
        return Dump(line.batch.inputs.front(), settings, line.batch.limits);
    }
    // Declared here so that the library stays loaded until RunBatch has returned, as the batch
    // works through a reference to it.
    const xpshost::FilterLibrary library;
    if (!library.IsLoaded()) {
        std::cerr << "xpsfilter: " << library.Error() << "\n";
        return 1;
    }
    return xpshost::RunBatch(library, line.batch);
}

}  // namespace

// The settings that hold for the whole process come first: the streams are detached from C stdio
// before any output, and the environment is changed before Run can start threads, because setenv
// must not run beside threads that read it.
int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // libzip converts every directory entry's DOS time through mktime, and without TZ the C
    // library checks /etc/localtime with a stat for each call, under a lock that all workers
    // share. Naming the same zone once spares those calls; a TZ already set is kept.
    ::setenv("TZ", ":/etc/localtime", 0);
    // Exceptions that reach this point end as one line and exit code 1 rather than in
    // std::terminate; parse errors don't get here, as Run handles them.
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {  // out of memory, or a fault of the command line's
        std::cerr << "xpsfilter: " << error.what() << "\n";
        return 1;
    }
}
