/*
 * Supplies the fixed licence text shown for the bundled libraries.
 */
#include "interp/licence_notices.h"

namespace qn {

const char* licenceNotices() {
    // Adjacent literals join into one string with static storage, so the pointer stays valid for
    // the whole run and the caller must neither free nor change it; a blank line separates the
    // libraries.
    return "This program uses the following libraries.\n"
           "\n"
           "zlib\n"
           "Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler\n"
           "This software is provided 'as-is', without any express or implied warranty. "
           "Permission is granted to anyone to use this software for any purpose, including "
           "commercial applications, and to alter it and redistribute it freely, subject to the "
           "restrictions of the zlib licence.\n"
           "\n"
           "libspng\n"
           "Copyright (c) 2018-2022, Randy <randy408@protonmail.com>\n"
           "Redistribution and use in source and binary forms, with or without modification, are "
           "permitted under the terms of the BSD 2-Clause licence.\n"
           "\n"
           "libwebp\n"
           "Copyright (c) 2010, Google Inc. All rights reserved.\n"
           "Redistribution and use in source and binary forms, with or without modification, are "
           "permitted under the terms of the BSD 3-Clause licence.\n"
           "\n"
           "Snappy\n"
           "Copyright 2011, Google Inc. All rights reserved.\n"
           "Redistribution and use in source and binary forms, with or without modification, are "
           "permitted under the terms of the BSD 3-Clause licence.\n"
           "\n"
           "SDL2\n"
           "Copyright (C) 1997-2023 Sam Lantinga <slouken@libsdl.org>\n"
           "This software is provided 'as-is', without any express or implied warranty, under the "
           "terms of the zlib licence.\n";
}

}  // namespace qn
