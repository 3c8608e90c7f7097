# The PNG and JPEG writers: target_sources(pelorin_codec PRIVATE ...) and their libraries.
