/*
 * Maps Enter, TryEnter and Leave onto a member mutex; the constructor's argument is ignored.
 */
#include "platform/win/critical_section.h"

namespace win {

CriticalSection::CriticalSection(uint32_t) {}

void CriticalSection::Enter() { mutex_.lock(); }

bool CriticalSection::TryEnter() { return mutex_.try_lock(); }

void CriticalSection::Leave() { mutex_.unlock(); }

}  // namespace win
