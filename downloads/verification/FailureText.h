// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/DownloadResult.h"

#include <QString>

namespace downloadText {

// Why a download came to no file, as the user reads it: the job's own
// failures and the verifier's refusal alike, so that whoever shows a
// failure words it here and nowhere else.
QString downloadFailure(const DownloadFailure& failure);

} // namespace downloadText
