// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QWidget;

// Runs `show`; every modal window that opens meanwhile is handed to `inspect`
// (when given) and then closed, so a handler that shows one returns. Returns
// how many opened.
int showModal(const std::function<void()>& show, const std::function<void(QWidget*)>& inspect = {});
