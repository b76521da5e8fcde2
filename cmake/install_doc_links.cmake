# Run at install time (install.cmake): in each installed Markdown page, a
# relative link whose target was not installed (a file of the source tree,
# such as fuzz/README.md) becomes plain text naming that file, so the
# installed docs hold no dangling link. tildefmt_doc_dir is the installed
# documentation directory.

file(GLOB_RECURSE pages "${tildefmt_doc_dir}/*.md")
foreach(page IN LISTS pages)
  get_filename_component(dir "${page}" DIRECTORY)
  file(READ "${page}" rest)
  set(out "")
  set(changed FALSE)
  # [TEXT](TARGET) or [TEXT](TARGET#ANCHOR); a target with a colon (a URL)
  # or a space (code such as `[](std::span<const Value> args)`) is no
  # relative link.
  while(rest MATCHES "\\[([^]\n]*)\\]\\(([^):# \n]+)(#[^) \n]*)?\\)")
    set(link "${CMAKE_MATCH_0}")
    set(text "${CMAKE_MATCH_1}")
    set(target "${CMAKE_MATCH_2}")
    string(FIND "${rest}" "${link}" at)
    string(LENGTH "${link}" length)
    math(EXPR after "${at} + ${length}")
    string(SUBSTRING "${rest}" 0 ${at} before)
    string(SUBSTRING "${rest}" ${after} -1 rest)
    string(APPEND out "${before}")
    if(EXISTS "${dir}/${target}")
      string(APPEND out "${link}")
      continue()
    endif()
    # The file's path from the top of the source tree, which the installed
    # docs directory stands for.
    get_filename_component(file "${dir}/${target}" ABSOLUTE)
    file(RELATIVE_PATH file "${tildefmt_doc_dir}" "${file}")
    string(REPLACE "`" "" bare_text "${text}")
    if(bare_text STREQUAL file OR bare_text STREQUAL target)
      string(APPEND out "`${file}` (in the sources)")
    else()
      string(APPEND out "${text} (`${file}` in the sources)")
    endif()
    set(changed TRUE)
  endwhile()
  if(changed)
    file(WRITE "${page}" "${out}${rest}")
  endif()
endforeach()
