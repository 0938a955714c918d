#pragma once
// The pool's refusal of what is not a regular file lives with the platform
// layer (platform/RegularFileCheck.h), where every road that takes a
// person's file, decoded or copied, words it the same way.

#include "platform/RegularFileCheck.h"
