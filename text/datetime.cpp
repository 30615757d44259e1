#include "text/datetime.hpp"
