#include "tst_phrasedialogs.h"
