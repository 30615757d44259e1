#pragma once
// Carries an export job's reports from its worker thread to the UI thread.

namespace vt {

class JobBridge {};

}  // namespace vt
