#!/usr/bin/env python3
"""objc.txt from the GNUstep Foundation headers that Debian's libgnustep-base-dev installs
(/usr/include/GNUstep/Foundation) and objc_apple.txt: the Foundation classes the headers
declare (NSArray, NSString, ...), the runtime functions of NSObjCRuntime.h (NSLog,
NSStringFromClass, ...), the UIKit classes and functions and the dispatch functions
of objc_apple.txt (written by hand from Apple's published reference, as no package here
carries those frameworks), the selectors of the most used Foundation classes, each by its
first keyword (addObserver, respondsToSelector, ...), then the other Foundation functions."""

import os
import re

from listfile import hand_names, write_list

FOUNDATION = "/usr/include/GNUstep/Foundation"
SELECTOR_HEADERS = ["NSObject.h", "NSNotification.h", "NSArray.h", "NSDictionary.h",
                    "NSString.h", "NSSet.h", "NSData.h", "NSValue.h", "NSThread.h",
                    "NSRunLoop.h", "NSTimer.h", "NSUserDefaults.h", "NSFileManager.h",
                    "NSURL.h", "NSBundle.h", "NSDate.h", "NSJSONSerialization.h",
                    "NSKeyValueObserving.h", "NSOperation.h", "NSLock.h"]


def read(name):
    with open(os.path.join(FOUNDATION, name), encoding="utf-8", errors="replace") as f:
        return f.read()


def main():
    headers = sorted(n for n in os.listdir(FOUNDATION) if n.endswith(".h"))
    classes, runtime_functions, functions = set(), [], []
    for name in headers:
        text = read(name)
        classes.update(re.findall(r"^@interface (?:GS_GENERIC_CLASS\()?(NS\w+)\b(?!\s*\()", text, re.M))
        found = re.findall(r"^GS_EXPORT\b[^;{]*?\b(NS[A-Z]\w*)\s*\(", text, re.M)
        (runtime_functions if name == "NSObjCRuntime.h" else functions).extend(found)
    selectors = []
    for name in SELECTOR_HEADERS:
        selectors += re.findall(r"^[-+]\s*\([^)]*\)\s*([A-Za-z_]\w*)", read(name), re.M)
    names = (sorted(classes) + runtime_functions + hand_names("objc_apple.txt") + selectors
             + functions)
    write_list("objc", names, required=(
        "NSArray", "UISwitch", "addObserver", "respondsToSelector", "dispatch_group_wait"))


if __name__ == "__main__":
    main()
