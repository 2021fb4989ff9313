/*
 * Sets up a libjpeg compressor after jpeg_set_defaults: colour space, luminance sampling factors,
 * and which tables are written. setJPEGTableEmission starts compression, and libjpeg does not let
 * parameters change after that, so it has to be called last.
 */
#include "write/jpeg_setup.h"

void setJPEGColourMode(j_compress_ptr cinfo, int mode)
{
    // libjpeg's own colour-space set-ups are exactly these three.
    if (mode == 3)
        jpeg_set_colorspace(cinfo, JCS_YCbCr);
    else if (mode == 6)
        jpeg_set_colorspace(cinfo, JCS_GRAYSCALE);
    else
        jpeg_set_colorspace(cinfo, JCS_RGB);
}

// An unknown code returns before any component is changed.
void setJPEGSubsampling(j_compress_ptr cinfo, int code)
{
    int h = 0;
    int v = 0;
    switch (code)
    {
    case 1:
        h = v = 1;
        break;
    case 2:
        h = 2;
        v = 1;
        break;
    case 3:
        h = 1;
        v = 2;
        break;
    case 4:
        h = v = 2;
        break;
    default:
        return;
    }
    for (int i = 0; i < cinfo->num_components; ++i)
    {
        // Only component 0, the luminance, takes the chosen factors; every other component stays
        // 1x1.
        cinfo->comp_info[i].h_samp_factor = i == 0 ? h : 1;
        cinfo->comp_info[i].v_samp_factor = i == 0 ? v : 1;
    }
}

void setJPEGTableEmission(j_compress_ptr cinfo, bool writeQuant, bool writeHuffman)
{
    // Passing FALSE means libjpeg does not reset the table flags itself. A table whose sent_table
    // is TRUE is treated as already written and left out.
    jpeg_start_compress(cinfo, FALSE);
    for (auto* table : cinfo->quant_tbl_ptrs)
        if (table)
            table->sent_table = writeQuant ? FALSE : TRUE;
    for (int i = 0; i < NUM_HUFF_TBLS; ++i)
    {
        if (cinfo->dc_huff_tbl_ptrs[i])
            cinfo->dc_huff_tbl_ptrs[i]->sent_table = writeHuffman ? FALSE : TRUE;
        if (cinfo->ac_huff_tbl_ptrs[i])
            cinfo->ac_huff_tbl_ptrs[i]->sent_table = writeHuffman ? FALSE : TRUE;
    }
}
