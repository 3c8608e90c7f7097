# The PNG reader: target_sources(pelorin_codec PRIVATE ...) and its libraries.
