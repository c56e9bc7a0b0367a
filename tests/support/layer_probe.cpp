// SPDX-License-Identifier: GPL-3.0-or-later
// One include, compiled as a file of the library under test would be: the
// layering tests build it with a header that library may see, which must
// build, and with one it must not, which must fail.
#include ORVEK_PROBE_HEADER

int orvekLayerProbe()
{
    return 0;
}
