"""Small XPS packages written by the command-line tests: the skeleton of parts around pages."""
import struct
import zipfile
import zlib

NS = "http://schemas.microsoft.com/xps/2005/06"

CONTENT_TYPES = (
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="fdseq" ContentType="application/vnd.ms-package.xps-fixeddocumentsequence+xml"/>'
    '<Default Extension="fdoc" ContentType="application/vnd.ms-package.xps-fixeddocument+xml"/>'
    '<Default Extension="fpage" ContentType="application/vnd.ms-package.xps-fixedpage+xml"/>'
    '<Default Extension="ttf" ContentType="application/vnd.ms-opentype"/>'
    '<Default Extension="png" ContentType="image/png"/>'
    '<Default Extension="tif" ContentType="image/tiff"/></Types>')


def page_markup(content, width=816, height=1056):
    """A FixedPage holding `content`."""
    return '<FixedPage xmlns="%s" Width="%d" Height="%d">%s</FixedPage>' % (NS, width, height,
                                                                            content)


def package(path, page=None, parts=None, pages=None, page_contents=None, stored=None):
    """A package of one document whose pages are `pages` (FixedPage markup each), or the one
    `page`, as Documents/1/Pages/N.fpage, with the parts `parts` names (name: bytes); the
    PageContent of page N holds page_contents[N - 1] when given (its LinkTargets). The parts
    `stored` names are written as they are, not deflated."""
    pages = pages if pages is not None else [page]
    contents = page_contents or [""] * len(pages)
    written = {
        "[Content_Types].xml": CONTENT_TYPES,
        "_rels/.rels":
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="r1" Type="http://schemas.microsoft.com/xps/2005/06/fixedrepresentation" '
            'Target="/FixedDocumentSequence.fdseq"/></Relationships>',
        "FixedDocumentSequence.fdseq": '<FixedDocumentSequence xmlns="%s">'
            '<DocumentReference Source="/Documents/1/FixedDocument.fdoc"/>'
            '</FixedDocumentSequence>' % NS,
        "Documents/1/FixedDocument.fdoc": '<FixedDocument xmlns="%s">%s</FixedDocument>'
            % (NS, "".join('<PageContent Source="Pages/%d.fpage">%s</PageContent>'
                           % (i + 1, contents[i]) for i in range(len(pages)))),
    }
    for i, markup in enumerate(pages):
        written["Documents/1/Pages/%d.fpage" % (i + 1)] = markup
    written.update(parts or {})  # a part given replaces the skeleton's of that name
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in written.items():
            z.writestr(name, data)
        for name, data in (stored or {}).items():
            z.writestr(name, data, zipfile.ZIP_STORED)

def link_targets(*names):
    """The PageContent.LinkTargets of these names."""
    return "<PageContent.LinkTargets>%s</PageContent.LinkTargets>" % "".join(
        '<LinkTarget Name="%s"/>' % name for name in names)


def outline_parts(entries, dialect="xps"):
    """The parts of a DocumentStructure for document 1: its relationship from the FixedDocument
    and the structure part, whose outline has `entries` (level, title, target) in order."""
    if dialect == "xps":
        relationship = "http://schemas.microsoft.com/xps/2005/06/documentstructure"
        namespace = "http://schemas.microsoft.com/xps/2005/06/documentstructure"
    else:
        relationship = "http://schemas.openxps.org/oxps/v1.0/documentstructure"
        namespace = "http://schemas.openxps.org/oxps/v1.0/documentstructure"
    outline = "".join('<OutlineEntry OutlineLevel="%d" Description="%s" OutlineTarget="%s"/>'
                      % entry for entry in entries)
    return {
        "Documents/1/_rels/FixedDocument.fdoc.rels":
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="s" Type="%s" Target="Structure/DocStructure.struct"/>'
            '</Relationships>' % relationship,
        "Documents/1/Structure/DocStructure.struct":
            '<DocumentStructure xmlns="%s"><DocumentStructure.Outline><DocumentOutline>%s'
            '</DocumentOutline></DocumentStructure.Outline></DocumentStructure>'
            % (namespace, outline),
    }


def image_fill(name, x=0, y=0, size=90):
    """A square Path at (x, y) filled with the whole of the image part `name` (2 by 2 pixels)."""
    return ('<Path Data="M %d,%d L %d,%d %d,%d Z"><Path.Fill><ImageBrush ImageSource="%s" '
            'Viewbox="0,0,2,2" Viewport="%d,%d,%d,%d" ViewboxUnits="Absolute" '
            'ViewportUnits="Absolute"/></Path.Fill></Path>'
            % (x, y, x + size, y, x + size, y + size, name, x, y, size, size))


def png(width, height, pixel):
    """An RGB PNG whose pixel (x, y) is pixel(x, y); RGBA when it gives four values."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width))
                    for y in range(height))
    color = 6 if len(pixel(0, 0)) == 4 else 2
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, color, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def as_symbol_font(font):
    """The font with every character map declared a symbol map (3, 0) and no glyph names (a
    `post` table of version 3): what tells its codes is the font alone."""
    font = bytearray(font)
    tables = {bytes(font[12 + 16 * i:16 + 16 * i]): struct.unpack(">I", font[20 + 16 * i:24 + 16 * i])[0]
              for i in range(struct.unpack(">H", font[4:6])[0])}
    cmap = tables[b"cmap"]
    for i in range(struct.unpack(">H", font[cmap + 2:cmap + 4])[0]):
        font[cmap + 4 + 8 * i:cmap + 8 + 8 * i] = struct.pack(">HH", 3, 0)
    font[tables[b"post"]:tables[b"post"] + 4] = struct.pack(">I", 0x30000)
    return bytes(font)
