#include "windows/Module1.h"

namespace Module1 {

SkinRecord CurrentSkin;

} // namespace Module1
