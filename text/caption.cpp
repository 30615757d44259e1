#include "text/caption.hpp"
