# The native part of xpsfilter: one input read through the host core.
from typing import Any, Dict, Iterator, Optional, Union

library_path: str
version: str

class LayoutLines(Iterator[Dict[str, Any]]):
    def __iter__(self) -> "LayoutLines": ...
    def __next__(self) -> Dict[str, Any]: ...

def read(
    command: str,
    *,
    path: Optional[bytes] = ...,
    data: Optional[Union[bytes, bytearray, memoryview]] = ...,
    pages: Optional[str] = ...,
    timeout: Optional[float] = ...,
    keep_unreadable: bool = ...,
    structure: str = ...,
    dpi: float = ...,
    ocr: Optional[str] = ...,
    keep_furniture: bool = ...,
) -> Dict[str, Any]: ...
