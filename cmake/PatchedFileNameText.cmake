# File names are bytes, and on Linux nothing makes them UTF-8: an archive made on another system
# unpacks names in a legacy code page (Windows-1252 writes "à" as E0) byte for byte. JUCE 7.0.5
# turns such bytes into a String that it then writes past the end of (see source/shared/Utf8.h)
# in three places that reach the product: its directory listing (the hosted tuner's folder walk,
# JUCE's own file browser), the unescaping of a dropped file's URI, and the output of a file
# chooser's helper program. Each now holds only well-formed text: the listing skips a name that is
# not, a URI keeps the escapes that would decode to such bytes, and such output reads as none.

brondel_mend_juce_file (juce_core/native/juce_linux_CommonFile.cpp
    INCLUDE shared/Utf8.h
    REPLACE [=[
                if (fnmatch (wildcardUTF8, de->d_name, FNM_CASEFOLD) == 0)
]=] [=[
                if (fnmatch (wildcardUTF8, de->d_name, FNM_CASEFOLD) == 0
                    && ::Utf8::isWellFormed (de->d_name, strlen (de->d_name)))
]=])

brondel_mend_juce_file (juce_core/network/juce_URL.cpp
    INCLUDE shared/Utf8.h
    REPLACE [=[
                utf8.removeRange (i + 1, 2);
            }
        }
    }

    return String::fromUTF8 (utf8.getRawDataPointer(), utf8.size());
]=] [=[
                utf8.removeRange (i + 1, 2);
            }
        }
    }

    if (! ::Utf8::isWellFormed (utf8.getRawDataPointer(), (size_t) utf8.size()))
        return result;

    return String::fromUTF8 (utf8.getRawDataPointer(), utf8.size());
]=])

brondel_mend_juce_file (juce_core/threads/juce_ChildProcess.cpp
    INCLUDE shared/Utf8.h
    REPLACE [=[
        result.write (buffer, (size_t) num);
    }

    return result.toString();
]=] [=[
        result.write (buffer, (size_t) num);
    }

    if (! ::Utf8::isWellFormed (result.getData(), result.getDataSize()))
        return {};

    return result.toString();
]=])

brondel_compile_mended_juce_unit (juce_core juce_core/juce_core.cpp)
