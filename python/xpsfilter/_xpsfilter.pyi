# The native part of xpsfilter: one input read through the host core.
from typing import Any, Dict, Optional, Union

library_path: str

def read(
    command: str,
    *,
    path: Optional[bytes] = ...,
    data: Optional[Union[bytes, bytearray, memoryview]] = ...,
    pages: Optional[str] = ...,
    timeout: Optional[float] = ...,
) -> Dict[str, Any]: ...
