#pragma once

// The start-up step for a computer without a session: while guest mode is on, the guest
// business is reopened and the program goes straight to "/home"; otherwise (or when reopening
// fails) it shows the welcome screen "/". The splash of the app shell calls this in its branch
// without a session.

#include <QString>

#include <qcoro/qcorotask.h>

namespace kp {

class BusinessService;
class GuestModeService;

/// "/home" after the guest business became current, else "/". Never fails.
QCoro::Task<QString> resumeGuestStart(GuestModeService &guestMode, BusinessService &businesses);

} // namespace kp
