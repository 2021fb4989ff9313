#pragma once

// Result codes of the library's factories and streams: callers test for non-zero.
enum vx_result : int
{
    VX_OK = 0,
    VX_FAILED = 2,
};
