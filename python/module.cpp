// xpsfilter._xpsfilter: the Python module's native part. It reads one input a call through the
// host core, as the command reads each of its files (the same sinks, the same filter library
// loaded at run time), with the interpreter's lock released while the filter runs, and hands
// back what the reading gave; the package's Python code turns failures into exceptions and notes
// into warnings.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/number_text.h"
#include "outputs/drawing_module.h"
#include "reading/hosting.h"
#include "reading/recognised_text.h"

namespace py = pybind11;

namespace xpshost {

// Installed, the module stands in the interpreter's library folder, not in bin/: the prefix's
// folders are found from there.
const InstalledFolders installed_folders{.libdir = XPSFILTER_LIBDIR_FROM_MODULE,
                                         .libexecdir = XPSFILTER_LIBEXECDIR_FROM_MODULE};

}  // namespace xpshost

namespace {

// The filter, loaded once for the process when the module is imported and never unloaded:
// threads of the interpreter may still be reading when it exits.
const xpshost::FilterLibrary* Library() {
    static const auto* library = new xpshost::FilterLibrary();
    return library;
}

// UTF-8 from the host core as a Python string; bytes that are no UTF-8 become U+FFFD rather
// than an exception.
py::str Text(const std::string& utf8) {
    PyObject* text =
        PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "replace");
    if (text == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(text);
}

// A coordinate as the JSON lines write it (six significant digits), so that the dicts hold the
// numbers that parsing the command's JSON gives; None where JSON has null.
py::object ShortFloat(double value) {
    if (!std::isfinite(value)) {
        return py::none();
    }
    const std::string text = xpshost::ShortNumber(value);
    double parsed = 0;
    std::from_chars(text.data(), text.data() + text.size(), parsed);
    return py::float_(parsed);
}

py::object OrdinalOrNone(int value) { return value > 0 ? py::object(py::int_(value)) : py::none(); }

// The box of a line or a link: "x", "y", "width", "height".
void SetBox(py::dict& entry, double x, double y, double width, double height) {
    entry["x"] = ShortFloat(x);
    entry["y"] = ShortFloat(y);
    entry["width"] = ShortFloat(width);
    entry["height"] = ShortFloat(height);
}

py::dict LinkDict(const xpshost::PageLink& link) {
    py::dict entry;
    SetBox(entry, link.x, link.y, link.width, link.height);
    entry["uri"] = Text(link.uri);
    entry["target_document"] = OrdinalOrNone(link.target_document);
    entry["target_page"] = OrdinalOrNone(link.target_page);
    return entry;
}

// The lines of one reading in reading order, each made a dict as it is iterated: the keys and
// values of the command's JSON lines, "file" the path (None for bytes).
class LayoutLines {
  public:
    LayoutLines(std::vector<xpshost::LayoutLine> lines, py::object file)
        : lines_(std::move(lines)), file_(std::move(file)) {}

    py::dict Next() {
        if (next_ >= lines_.size()) {
            lines_.clear();
            throw py::stop_iteration();
        }
        const xpshost::LayoutLine& line = lines_[next_++];
        py::dict entry;
        entry["file"] = file_;
        entry["document"] = line.document;
        entry["page"] = line.page;
        entry["index"] = line.index;
        SetBox(entry, line.x, line.y, line.width, line.height);
        entry["size"] = ShortFloat(line.size);
        entry["text"] = Text(line.text);
        if (!line.links.empty()) {
            py::list links;
            for (const xpshost::PageLink& link : line.links) {
                links.append(LinkDict(link));
            }
            entry["links"] = links;
        }
        return entry;
    }

  private:
    std::vector<xpshost::LayoutLine> lines_;
    py::object file_;
    std::size_t next_ = 0;
};

bool OnTheMainThread() {
    const py::module_ threading = py::module_::import("threading");
    return threading.attr("current_thread")().is(threading.attr("main_thread")());
}

// The path as the interpreter names files (os.fsdecode's), or None.
py::object FileName(const std::optional<py::bytes>& path) {
    if (!path) {
        return py::none();
    }
    const std::string name(*path);
    auto file = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeFSDefaultAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
    if (!file) {
        throw py::error_already_set();
    }
    return file;
}

xpshost::Command CommandOf(const std::string& name) {
    using xpshost::Command;
    static constexpr std::pair<const char*, Command> kCommands[] = {
        {"text", Command::kText},
        {"runs", Command::kRuns},
        {"layout_text", Command::kLayoutText},
        {"lines", Command::kLayoutJson},
        {"info", Command::kInfo},
        {"svg", Command::kSvg},
        {"png", Command::kPng},
        {"pdf", Command::kPdf},
        {"markdown", Command::kMarkdown},
        {"elements", Command::kElements},
    };
    for (const auto& [known, command] : kCommands) {
        if (name == known) {
            return command;
        }
    }
    throw py::value_error("unknown reading: " + name);
}

// Reads one input: the file at `path` (file-system bytes) or the document `data`, for
// `command`, within `pages` (the command's --pages list) when given. Gives a dict of what the
// reading gave; a failure is its "error", not an exception.
py::dict Read(const std::string& command_name, const std::optional<py::bytes>& path,
              const std::optional<py::object>& data, const std::optional<std::string>& pages,
              std::optional<double> timeout, bool keep_unreadable, const std::string& structure,
              bool keep_furniture, double dpi, const std::optional<std::string>& ocr) {
    if (path.has_value() == data.has_value()) {
        throw py::type_error("give a path or the document's bytes");
    }
    const xpshost::Command command = CommandOf(command_name);
    const std::optional<xpshost::StructureSource> source = xpshost::StructureSourceNamed(structure);
    if (!source) {
        throw py::value_error("structure: 'auto', 'story' or 'layout', not '" + structure + "'");
    }
    xpshost::ReadingOptions options;
    if (timeout) {
        if (!(*timeout > 0) || !std::isfinite(*timeout)) {
            throw py::value_error("timeout: a number of seconds above 0");
        }
        options.limits.timeout_seconds = *timeout;
    }
    if (pages) {
        std::string problem;
        options.limits.pages = xpshost::PageRanges::Parse(*pages, &problem);
        if (!options.limits.pages) {
            throw py::value_error("pages: " + problem);
        }
    }
    xpshost::Input input;
    std::string held;
    std::string error;
    if (path) {
        const xpshost::Job job = xpshost::FileJob(std::string(*path));
        error = job.error;
        input = xpshost::InputOf(job, held);
    } else {
        // Copied while the lock is held: the buffer's owner may change it once the lock is gone.
        // A buffer that is not contiguous is refused with BufferError.
        Py_buffer view{};
        if (PyObject_GetBuffer(data->ptr(), &view, PyBUF_SIMPLE) != 0) {
            throw py::error_already_set();
        }
        const std::unique_ptr<Py_buffer, decltype(&PyBuffer_Release)> release(&view,
                                                                              &PyBuffer_Release);
        held.assign(static_cast<const char*>(view.buf), static_cast<std::size_t>(view.len));
        input = {.kind = xpshost::Input::kBytes, .path = "-", .bytes = &held};
    }
    if (!(dpi >= 1 && dpi <= 2400)) {
        throw py::value_error("dpi: from 1 to 2400");
    }
    const std::string* bytes = input.kind == xpshost::Input::kBytes ? &held : nullptr;
    const bool drawn = command == xpshost::Command::kPng || command == xpshost::Command::kPdf;
    std::string unloaded;
    const xpshost::DrawingModule* drawing = drawn ? xpshost::LoadDrawingModule(&unloaded) : nullptr;
    if (drawn && drawing == nullptr) {
        throw py::import_error(unloaded);
    }
    std::unique_ptr<xpshost::PageFileSet> images;
    std::unique_ptr<xpshost::DocumentFile> pdf;
    std::unique_ptr<xpshost::SvgPageSet> svg;
    std::unique_ptr<xpshost::LayoutLinesOutput> lines;
    std::unique_ptr<xpshost::TextualOutput> textual;
    xpshost::Output* output = nullptr;
    if (command == xpshost::Command::kSvg) {
        svg = std::make_unique<xpshost::SvgPageSet>(input.path, bytes, false, std::nullopt);
        output = svg.get();
    } else if (command == xpshost::Command::kPng) {
        images = drawing->png_pages({.path = input.path, .bytes = bytes, .dpi = dpi});
        output = images.get();
    } else if (command == xpshost::Command::kPdf) {
        pdf = drawing->pdf_document({.path = input.path, .bytes = bytes});
        output = pdf.get();
    } else if (command == xpshost::Command::kLayoutJson) {
        lines = std::make_unique<xpshost::LayoutLinesOutput>(keep_unreadable);
        output = lines.get();
    } else {
        textual = xpshost::MakeTextualOutput(command, input.path, nullptr,
                                             {.keep_unreadable = keep_unreadable,
                                              .structure = *source,
                                              .keep_furniture = keep_furniture});
        output = textual.get();
    }
    // Ctrl-C while the filter reads: the handler of the interpreter only notes the signal, so
    // the reading asks whether one came and stops; KeyboardInterrupt is raised once the lock is
    // back. Only the main thread is told of signals: readings in other threads are not asked,
    // so that they do not wait for the lock.
    bool signalled = false;
    if (OnTheMainThread()) {
        options.limits.interrupted = [&signalled] {
            const py::gil_scoped_acquire locked;
            signalled = PyErr_CheckSignals() != 0;
            return signalled;
        };
    }
    xpshost::ReadingResult result{.error = error};
    if (error.empty()) {
        const py::gil_scoped_release unlocked;
        result = xpshost::ReadInput(Library()->Entries(), input, *output, options);
        // With `ocr` (the language): the text of the pages of shapes recognised, as --ocr.
        if (ocr && command == xpshost::Command::kText && result.error.empty()) {
            xpshost::AddRecognisedText(Library()->Entries(), input, textual->PageReports(),
                                       {.language = *ocr, .limits = options.limits},
                                       &textual->Held(), &result.notes);
        }
    }
    if (signalled) {
        throw py::error_already_set();
    }
    py::list svg_pages;
    py::list png_pages;
    py::dict reading;
    reading["lines"] = py::none();
    reading["pdf"] = py::none();
    if (svg) {
        for (const xpshost::SvgPageSet::Page& page : svg->Held()) {
            svg_pages.append(py::make_tuple(page.index, Text(page.bytes)));
        }
    }
    if (images) {
        for (const xpshost::PageFiles::Page& page : images->Held()) {
            png_pages.append(py::make_tuple(page.index, py::bytes(page.bytes)));
        }
    }
    if (pdf && result.error.empty() && !result.no_page_selected) {
        if (pdf->Failure().empty()) {
            reading["pdf"] = py::bytes(pdf->Bytes());
        } else {
            result.error = "the PDF could not be made: " + pdf->Failure();
        }
    }
    if (lines) {
        reading["lines"] = LayoutLines(std::move(lines->Lines()), FileName(path));
    }
    if (svg || lines || images || pdf) {
        reading["output"] = Text("");
        reading["documents"] = 0;
        reading["sequence_pages"] = 0;
    } else {
        reading["output"] = Text(textual->Held());
        const XpsPageCountRecord count = textual->PageCount();
        reading["documents"] = static_cast<int>(std::min<std::uint32_t>(count.documents, 1 << 30));
        reading["sequence_pages"] = static_cast<int>(std::min<std::uint32_t>(count.pages, 1 << 30));
    }
    py::list notes;
    if (!result.warning.empty() && !result.no_page_selected) {  // told by the package's code
        notes.append(Text(result.warning));
    }
    for (const std::string& note : result.notes) {
        notes.append(Text(note));
    }
    reading["error"] = result.error.empty() ? py::object(py::none()) : Text(result.error);
    reading["notes"] = notes;
    reading["svg_pages"] = svg_pages;
    reading["png_pages"] = png_pages;
    reading["pages_read"] = result.pages;
    reading["last_index"] = result.last_index;
    reading["no_page_selected"] = result.no_page_selected;
    reading["sections"] = result.sections;
    return reading;
}

}  // namespace

PYBIND11_MODULE(_xpsfilter, module) {
    module.doc() = "The native part of xpsfilter: one input read through the host core.";
    if (!Library()->IsLoaded()) {
        throw py::import_error(Library()->Error());
    }
    module.attr("library_path") = xpshost::FilterLibraryPath();
    module.attr("version") = XPSFILTER_VERSION;
    py::class_<LayoutLines>(module, "LayoutLines")
        .def("__iter__", [](LayoutLines& lines) -> LayoutLines& { return lines; })
        .def("__next__", &LayoutLines::Next);
    module.def(
        "read", &Read, py::arg("command"), py::kw_only(), py::arg("path") = py::none(),
        py::arg("data") = py::none(), py::arg("pages") = py::none(),
        py::arg("timeout") = py::none(), py::arg("keep_unreadable") = false,
        py::arg("structure") = "auto", py::arg("keep_furniture") = false, py::arg("dpi") = 96.0,
        py::arg("ocr") = py::none(),
        "Reads one input for `command` ('text', 'runs', 'layout_text', 'lines', 'info', 'svg', "
        "'png', 'pdf', 'markdown', 'elements') from `path` (file-system bytes) or `data` (the "
        "document's bytes), within `pages` (the command's --pages list), stopped after "
        "`timeout` seconds (the command's --timeout), with the runs whose text can't be read "
        "when `keep_unreadable` (--keep-unreadable), the structure from `structure` ('auto', "
        "'story', 'layout': --structure), headers and footers kept with `keep_furniture`, "
        "png's pages at `dpi`, and text of pages of shapes recognised in the language `ocr` "
        "(--ocr --ocr-lang); gives a dict of what the reading gave.");
}
