#!/usr/bin/env bash
echo "fuzz targets: none yet"
