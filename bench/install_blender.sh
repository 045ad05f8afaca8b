#!/bin/sh
# Installs Debian's blender for the ambient-occlusion comparison benchmark only; nothing in
# the build or the tests needs it.
set -e
export DEBIAN_FRONTEND=noninteractive
apt-get install -y --no-install-recommends blender
