#include "text/time_format.hpp"
