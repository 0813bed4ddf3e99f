"""Reads a .docx file with python-docx and prints what it found as JSON.

Used by the report tests as an independent reader of the files our writer makes: the paragraphs
with their styles, the tables with their cell texts (nested tables included) and the pictures.
"""
import json
import sys

import docx


def table_json(table):
    rows = []
    for row in table.rows:
        cells = []
        for cell in row.cells:
            cells.append({
                "text": cell.text,
                "tables": [table_json(t) for t in cell.tables],
                "pictures": len(cell._tc.xpath(".//w:drawing")),
            })
        rows.append(cells)
    return {"style": table.style.name if table.style is not None else None, "rows": rows}


def main(path):
    d = docx.Document(path)
    sec = d.sections[0]
    out = {
        "paragraphs": [{"style": p.style.name, "text": p.text,
                        "page_break_before": bool(p.paragraph_format.page_break_before)} for p in d.paragraphs],
        "tables": [table_json(t) for t in d.tables],
        "pictures": [{"width": s.width, "height": s.height} for s in d.inline_shapes],
        "section": {
            "orientation": int(sec.orientation),
            "page_width": sec.page_width,
            "page_height": sec.page_height,
            "margins": [sec.top_margin, sec.bottom_margin, sec.left_margin, sec.right_margin],
        },
        "normal_font": d.styles["Normal"].font.name,
        "normal_size": d.styles["Normal"].font.size.pt if d.styles["Normal"].font.size else None,
    }
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
